// The speech bubble's rules: at most 200 UTF-16 units, trimmed, shown for 1 to 15 seconds.
import { cutText } from "../common/text";
import { clamp } from "../common/math";

// Counted in UTF-16 units, so that a text of emoji (two units each) stays as short as any other;
// the cut never ends in half of one.
const MAX_UNITS = 200;
const DEFAULT_SECONDS = 4;

/** The text the bubble shows, or "" when there is nothing to show. */
export function bubbleText(text: unknown): string {
  return typeof text === "string" ? cutText(text, MAX_UNITS).trim() : "";
}

/** How long the bubble stays, in milliseconds. */
export function bubbleMillis(seconds: unknown): number {
  const s = typeof seconds === "number" && !Number.isNaN(seconds) ? seconds : DEFAULT_SECONDS;
  return clamp(s, 1, 15) * 1000;
}

/** One bubble element with one hide timer; a new text replaces the old one and its timer. */
export class Bubble {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly element: HTMLElement) {}

  /** Shows the text as plain text (never markup); returns what it shows. */
  show(text: unknown, seconds?: unknown): string {
    const shown = bubbleText(text);
    if (shown === "") return "";
    this.element.textContent = shown;
    this.element.dataset.show = "1";
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      delete this.element.dataset.show;
    }, bubbleMillis(seconds));
    return shown;
  }
}
