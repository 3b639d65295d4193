export { StreamPage } from "./StreamPage";
