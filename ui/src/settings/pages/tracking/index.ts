export { TrackingPage } from "./TrackingPage";
