// Pieces of artwork shared by the built-in characters: the part record helper and the desk.
import { svg, path, stroke } from "./svg.mjs";

/** A part record with its picture; `extra` holds mesh, pivot, slot and variant. */
export const partRecord = (id, bone, rect, z, body, extra = {}) => ({ id, bone, rect, z, ...extra, svg: svg(rect, body) });

/** The desk top in slight perspective with its front edge; the stage draws the keyboard and mouse on it. */
export const desk = () =>
  partRecord("desk", "world", [0, 584, 800, 216], 30,
    path("M40,592 L760,592 L796,738 L4,738 Z", `fill="{{desk}}"`) +
    path("M40,592 L760,592", stroke("{{desk|lighten:0.35}}", 5)) +
    path("M4,738 L796,738 L796,800 L4,800 Z", `fill="{{desk|darken:0.22}}"`) +
    path("M4,738 L796,738", stroke("{{desk|darken:0.4}}", 4)));
