import type { TrackingSettings } from "../../../bridge";

/** How a section of the tracking page changes the tracking settings; the page hands it to each. */
export type ChangeTracking = (changes: Partial<TrackingSettings>) => void;
