// Outside the desktop application the page makes its own input events from the browser window,
// so keyboard and mouse over the page move the character's hands.
import { EVENTS, emitEvent } from "../bridge";
import type { InputEvent } from "./types";

const BUTTONS = ["left", "middle", "right"] as const;

export function buttonName(button: number): "left" | "middle" | "right" {
  return BUTTONS[button] ?? "left";
}

export function startPreviewInput(target: Window): void {
  const send = (event: InputEvent) => {
    emitEvent(EVENTS.input, { ...event, ts: Date.now() }).catch((error: unknown) => console.error(error));
  };
  target.addEventListener("keydown", (e) => send({ t: "k", code: e.code, down: true }));
  target.addEventListener("keyup", (e) => send({ t: "k", code: e.code, down: false }));
  target.addEventListener("mousemove", (e) =>
    send({ t: "m", u: e.clientX / target.innerWidth, v: e.clientY / target.innerHeight, dx: e.movementX, dy: e.movementY }),
  );
  target.addEventListener("mousedown", (e) => send({ t: "b", button: buttonName(e.button), down: true }));
  target.addEventListener("mouseup", (e) => send({ t: "b", button: buttonName(e.button), down: false }));
  target.addEventListener("blur", () => send({ t: "reset" }));
}
