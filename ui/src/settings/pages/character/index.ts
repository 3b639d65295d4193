export { CharacterPage } from "./CharacterPage";
