// How many scans a JPEG picture holds. A decoder works through every block of the picture once per
// scan, whatever the scan holds, so scans multiply what the picture's size says it costs. The most
// real encoders write: libjpeg's progressive script, 10 scans for a colour picture and 2 + 4 per
// component otherwise (18 for CMYK); mozjpeg's scan search keeps fewer (at most 16 of its 64
// candidates for a colour picture). Sequential pictures have one scan, or one per component.
export const MAX_JPEG_SCANS = 18;

const START_OF_SCAN = 0xda;
const END_OF_IMAGE = 0xd9;
const isRestart = (marker: number) => marker >= 0xd0 && marker <= 0xd7;

/**
 * The scans up to the end of the image, counting no further than `most + 1`; 0 when the bytes are
 * not a JPEG picture, undefined when a segment's length cannot be followed. Entropy-coded data and
 * stray bytes before a marker are skipped as the decoder skips them, so the walk reads each byte once.
 */
export function jpegScans(b: Uint8Array, most = MAX_JPEG_SCANS): number | undefined {
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8) return 0;
  let scans = 0;
  let at = 2;
  while (at + 1 < b.length && scans <= most) {
    if (b[at] !== 0xff) {
      at++; // libjpeg discards whatever comes before the next marker
      continue;
    }
    const marker = b[at + 1];
    if (marker === 0xff) {
      at++; // fill byte
      continue;
    }
    if (marker === END_OF_IMAGE) break;
    if (marker === 0x01 || marker === 0xd8 || isRestart(marker)) {
      at += 2;
      continue;
    }
    if (at + 4 > b.length) break;
    const length = (b[at + 2] << 8) | b[at + 3];
    if (length < 2) return undefined;
    at += 2 + length;
    if (marker !== START_OF_SCAN) continue;
    scans++;
    // The scan's data runs to the next marker that is neither a stuffed zero nor a restart.
    while (at + 1 < b.length && !(b[at] === 0xff && b[at + 1] !== 0 && !isRestart(b[at + 1]))) at++;
  }
  return scans;
}
