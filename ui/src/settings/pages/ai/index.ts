export { AiControlPage } from "./AiControlPage";
