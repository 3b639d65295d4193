// Tracker window entry: the tracker program with the MediaPipe models.
import { loadMediaPipe } from "./mediapipe";
import { startTracker } from "./tracker";

void startTracker({ loadDetectors: loadMediaPipe });
