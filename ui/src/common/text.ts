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

/** The first `max` code points of a text: a character outside the BMP counts once and is never split. */
export function cutCodePoints(text: string, max: number): string {
  // Fewer units than the limit means fewer code points too: nothing to count.
  if (text.length <= max) return text;
  let end = 0;
  for (let taken = 0; taken < max && end < text.length; taken++) {
    const unit = text.charCodeAt(end);
    const pair = unit >= 0xd800 && unit <= 0xdbff && end + 1 < text.length && isLowSurrogate(text.charCodeAt(end + 1));
    end += pair ? 2 : 1;
  }
  return text.slice(0, end);
}

function isLowSurrogate(unit: number): boolean {
  return unit >= 0xdc00 && unit <= 0xdfff;
}
