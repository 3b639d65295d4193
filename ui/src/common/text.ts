// Texts taken from outside (files, commands, agents) made safe to show, store and send: never a lone
// surrogate, and never a cut through the middle of a character.

const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

/**
 * The text with every lone surrogate replaced by U+FFFD. A lone surrogate cannot be encoded as
 * UTF-8 or percent-encoded, and JSON readers refuse its escape.
 */
export function wellFormed(text: string): string {
  return text.replace(LONE_SURROGATE, "\ufffd");
}

/**
 * The first `n` UTF-16 units of a text, one fewer where the last would be the high half of a
 * surrogate pair: a lone half is drawn as a box, and the back end's JSON parser refuses a document
 * that holds one.
 */
export function cutText(text: string, n: number): string {
  if (text.length <= n) return text;
  const end = n > 0 && isHighSurrogate(text.charCodeAt(n - 1)) ? n - 1 : n;
  return text.slice(0, end);
}

function isHighSurrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}
