// The pages' current language, the stored setting's resolution to a concrete language, and the
// translator that looks English texts up in the dictionary and fills "{0}"-style placeholders.

import { UI_DICTIONARY } from "./dictionary";

export { UI_DICTIONARY };

export type UiLanguage = "en" | "vi";

export interface LanguageOption {
  value: "vi" | "en" | "auto";
  /** Language names are shown as written in every interface language; "System" is translated. */
  label: string;
}

export const LANGUAGE_OPTIONS: readonly Readonly<LanguageOption>[] = Object.freeze([
  Object.freeze({ value: "vi", label: "Tiếng Việt" } as const),
  Object.freeze({ value: "en", label: "English" } as const),
  // Follows the desktop's language; the one label that is a word of the interface, so it is translated.
  Object.freeze({ value: "auto", label: "System" } as const),
]);

let currentLanguage = "en";

export function setLanguage(code: string): void {
  currentLanguage = code;
  if (typeof document !== "undefined" && document.documentElement) document.documentElement.lang = code;
}

export function getLanguage(): string {
  return currentLanguage;
}

function systemLanguageTag(): string {
  const nav = (globalThis as { navigator?: { language?: unknown } }).navigator;
  return typeof nav?.language === "string" ? nav.language : "";
}

/** "en" or "vi": the stored setting when it is exactly one of them, else the system's language. */
export function resolveLanguage(setting?: unknown): UiLanguage {
  if (setting === "en" || setting === "vi") return setting;
  return systemLanguageTag().toLowerCase().startsWith("vi") ? "vi" : "en";
}

const PLACEHOLDER = /\{(\d+)\}/g;

/**
 * The text in the current language, with "{n}" replaced by the n-th value. Without values the
 * text is returned as it is; a placeholder without a value stays as written, and inserted values
 * are not scanned again.
 */
export function translate(text: string, ...values: unknown[]): string {
  const shown =
    currentLanguage === "vi" && Object.hasOwn(UI_DICTIONARY, text) ? UI_DICTIONARY[text] : text;
  if (values.length === 0) return shown;
  return shown.replace(PLACEHOLDER, (placeholder: string, digits: string) => {
    const index = Number.parseInt(digits, 10);
    return index < values.length ? String(values[index]) : placeholder;
  });
}
