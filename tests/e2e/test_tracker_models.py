"""The real tracker page in the real web view, without the model bundles (they are not in the
repository): the camera ends in the model error that names the missing file and the folder to put it in,
while the microphone half runs the voice worklet and its lip-sync frames reach the avatar window."""
from harness import check, require_display
from tracker_support import build_pages, seconds, statuses, tracker_app

require_display()

app = tracker_app(build_pages(with_tracker=False), "models")
# The text names the folder the program reads, which XDG_DATA_HOME moved.
MISSING = ("The face tracking model is missing. Download face_landmarker.task from MediaPipe's face landmarker page, "
           f"put it in the mediapipe folder of Vellora's data folder ({app.data_folder()}/mediapipe/), "
           "then switch Track my face off and on.")
with app:
    app.wait_log("settings", "done", timeout=90)
    texts = [t for _, _, t in app.entries("settings")]
    if "model missing" in texts:
        check(f"camera error {MISSING}" in texts, f"camera: {[t for t in texts if t.startswith('camera ')]}")
    else:
        check("camera on None" in texts, f"with the models in place the camera should run: {texts}")

    voice = [counts for _, counts in seconds(app) if counts["voice"] > 0]
    check(len(voice) >= 2 and min(c["voice"] for c in voice[1:]) >= 20, f"voice frames per second: {voice}")
    check(max(c["mouth"] for c in voice) > 0.05, "the worklet never opened the mouth")
    seen = statuses(app, "avatar")
    check(seen[-1][1]["mic"] == "on" and seen[-1][1]["devices"]["outputs"] == [], f"status: {seen[-1][1]}")
    gaps = [b[0] - a[0] for a, b in zip(seen, seen[1:])]
    check(gaps and max(gaps) < 2500, f"status gaps: {gaps}")
print("ok")
