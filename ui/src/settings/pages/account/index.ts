export { AccountPage } from "./AccountPage";
export { SignInForm } from "./SignInForm";
export { UpdatesSection } from "./UpdatesSection";
