// Texts the back end sends to the pages (command failures, the live services' status), shown in the
// UI language. A fixed text is a dictionary key. A text made of a fixed part and the system's own
// words (a file system's or a network's error) matches one of the patterns below: its fixed part
// is translated, and what the system said is kept as it came.
import { UI_DICTIONARY } from "./dictionary";
import { translate } from "./i18n";

/** The back end's texts that carry a system's message, as dictionary keys; "{0}", "{1}" are the inserted parts. */
export const BACKEND_PATTERNS: readonly string[] = Object.freeze([
  "Could not reach Twitch: {0}",
  "Twitch connection dropped: {0}",
  "YouTube returned an error ({0}).",
  "Port {0} is not available: {1}",
  "Could not save the character: {0}",
  "Could not save the model: {0}",
  "The server returned an error ({0}).",
  "Could not check for updates: {0}",
  "The update could not be installed: {0}",
  "The pictures could not be drawn: {0}",
  // The painter's refusals, each a line after "Character package is invalid:" naming the picture.
  "{0} takes too long to draw",
  "{0} needs too much memory to draw",
  "{0} could not be drawn",
  // The tracker's status: the folder the application reads model bundles from.
  "The face tracking model is missing. Download face_landmarker.task from MediaPipe's face landmarker page, put it in the mediapipe folder of Vellora's data folder ({0}), then switch Track my face off and on.",
  "The hand tracking model is missing. Download gesture_recognizer.task from MediaPipe's gesture recognizer page, put it in the mediapipe folder of Vellora's data folder ({0}), then switch Track my face off and on.",
]);

interface Matcher {
  template: string;
  pattern: RegExp;
  /** The placeholder number of each capture, in the order the captures appear. */
  order: number[];
}

const PLACEHOLDER = /\{(\d+)\}/g;

function matcherOf(template: string): Matcher {
  const order = [...template.matchAll(PLACEHOLDER)].map((m) => Number(m[1]));
  const parts = template.split(PLACEHOLDER).filter((_part, index) => index % 2 === 0);
  const escaped = parts.map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"));
  // Every inserted part but the last is as short as it can be: a system message may hold the
  // fixed words that follow a number, never the other way round.
  const body = escaped.map((part, index) => part + (index < order.length ? (index === order.length - 1 ? "([\\s\\S]*)" : "([\\s\\S]*?)") : "")).join("");
  return { template, pattern: new RegExp(`^${body}$`), order };
}

const MATCHERS: readonly Matcher[] = BACKEND_PATTERNS.map(matcherOf);

/** A text made from one of BACKEND_PATTERNS, in the current UI language; undefined for any other. */
function translatePattern(text: string): string | undefined {
  for (const { template, pattern, order } of MATCHERS) {
    const found = pattern.exec(text);
    if (!found) continue;
    const values: string[] = [];
    order.forEach((placeholder, index) => (values[placeholder] = found[index + 1]));
    return translate(template, ...values);
  }
  return undefined;
}

/** A text from the back end in the current UI language; a text it does not know is shown as it is. */
export function translateBackEndText(text: string): string {
  return (Object.hasOwn(UI_DICTIONARY, text) ? undefined : translatePattern(text)) ?? translate(text);
}

/** A text made from one of BACKEND_PATTERNS in the current UI language; any other text as it is. */
export function translatePatternText(text: string): string {
  return translatePattern(text) ?? text;
}
