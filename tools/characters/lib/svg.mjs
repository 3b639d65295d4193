// Small helpers for writing part pictures. Every picture is drawn in canvas coordinates: its view box
// is the part's rectangle, so a shape at (400, 300) lands at canvas (400, 300) in the rest pose.

const num = (v) => String(Math.round(v * 100) / 100);

/** Wraps a drawing in an SVG document whose view box is the rectangle [x, y, width, height]. */
export function svg([x, y, w, h], body) {
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="${num(x)} ${num(y)} ${num(w)} ${num(h)}" width="${num(w)}" height="${num(h)}">${body}</svg>`;
}

/** A vertical rounded bar from y0 to y1 centred on x, `w` wide at the top and `w2` at the bottom. */
export function capsule(x, y0, y1, w, w2 = w, fill) {
  const a = w / 2;
  const b = w2 / 2;
  const d = [
    `M${num(x - a)},${num(y0)}`,
    `A${num(a)},${num(a)} 0 0 1 ${num(x + a)},${num(y0)}`,
    `L${num(x + b)},${num(y1)}`,
    `A${num(b)},${num(b)} 0 0 1 ${num(x - b)},${num(y1)}`,
    "Z",
  ].join(" ");
  return `<path d="${d}" fill="${fill}"/>`;
}

export const circle = (cx, cy, r, attrs) => `<circle cx="${num(cx)}" cy="${num(cy)}" r="${num(r)}" ${attrs}/>`;
export const ellipse = (cx, cy, rx, ry, attrs) =>
  `<ellipse cx="${num(cx)}" cy="${num(cy)}" rx="${num(rx)}" ry="${num(ry)}" ${attrs}/>`;
export const path = (d, attrs) => `<path d="${d}" ${attrs}/>`;
export const stroke = (colour, width) =>
  `fill="none" stroke="${colour}" stroke-width="${width}" stroke-linecap="round" stroke-linejoin="round"`;

/** Mirrors a path's x coordinates about x = 400 (absolute commands with plain x,y pairs only). */
export function mirror(d) {
  return d.replace(/(-?\d+(?:\.\d+)?),(-?\d+(?:\.\d+)?)/g, (_, x, y) => `${num(800 - Number(x))},${y}`);
}

/** A soft light stripe down one side of an arm piece, for a little volume. */
function shine(x, [y0, y1], w, w2, colour) {
  if (!colour) return "";
  return `<path d="M${num(x - w * 0.22)},${num(y0 + 4)} L${num(x - w2 * 0.22)},${num(y1 - 6)}" fill="none" stroke="${colour}" stroke-width="${num(w * 0.16)}" stroke-linecap="round" opacity="0.55"/>`;
}

/**
 * The six pieces of one arm: outlines of upper arm, forearm and hand under their fills, so the joints
 * show one continuous outline. `hand(cx, cy, grow, fill)` draws the hand around its centre.
 */
export function armParts({ side, shoulder: [x, y], z, width, width2, outline, fill, highlight, hand, handFill, handSize, extra = {} }) {
  const o = extra.outlineWidth ?? 6;
  const upper = [y, y + 150];
  const lower = [y + 150, y + 300];
  const handCentre = [x, y + 300 + handSize.offset];
  const reach = Math.max(width, width2) / 2 + o + 2;
  const upperRect = [x - reach, y - reach, reach * 2, 150 + reach * 2];
  const lowerRect = [x - reach, y + 150 - reach, reach * 2, 150 + reach * 2];
  const hr = handSize.r + o + 4;
  const handRect = [handCentre[0] - hr, handCentre[1] - hr, hr * 2, hr * 2];
  const mk = (id, bone, rect, zz, body) => ({ id, bone, rect, z: zz, svg: svg(rect, body) });
  return [
    mk(`arm${side}_line`, `arm${side}`, upperRect, z, capsule(x, upper[0], upper[1], width + o * 2, width2 + o * 2, outline)),
    mk(`fore${side}_line`, `fore${side}`, lowerRect, z + 0.1, capsule(x, lower[0], lower[1], width2 + o * 2, width2 + o * 2, outline)),
    mk(`hand${side}_line`, `hand${side}`, handRect, z + 0.2, hand(handCentre[0], handCentre[1], o, outline, true)),
    mk(`arm${side}_fill`, `arm${side}`, upperRect, z + 1, capsule(x, upper[0], upper[1], width, width2, fill) + shine(x, upper, width, width2, highlight)),
    mk(`fore${side}_fill`, `fore${side}`, lowerRect, z + 1.1, capsule(x, lower[0], lower[1], width2, width2, fill) + shine(x, lower, width2, width2, highlight)),
    mk(`hand${side}_fill`, `hand${side}`, handRect, z + 1.2, hand(handCentre[0], handCentre[1], 0, handFill, false)),
  ];
}
