// What the bridge test page puts on window, for the browser tests' type checks.
import type * as bridge from "../../src/bridge";
import type * as i18n from "../../src/i18n/i18n";

declare global {
  interface Window {
    vellora: typeof bridge & { i18n: typeof i18n };
  }
}

export {};
