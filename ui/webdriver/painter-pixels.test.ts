// The painter program draws the built-in characters as the web engine did: every part picture of
// Miso, Bolt and Kuro at two scales, drawn by the painter ("draw_pictures") and by WebKit itself (a
// picture element drawn into a canvas, as the avatar page drew them before), compared pixel by pixel
// in the settings window: the work holds its page for a while, which the avatar page's watch would
// take for a hang. Edges are antialiased by two different rasterizers, so a pixel counts as different
// only past a small tolerance, and only a small share of any picture may differ.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { loadPackage } from "../src/package/package";
import { encodePictureJob, partPictureJob } from "../src/package/picture-job";
import { resolvePalette } from "../src/package/svg";
import { VelloraApp, missingPrerequisite } from "./app";

const missing = missingPrerequisite();

/** How one drawing compares: its pixels, and those whose premultiplied channels differ by more than the tolerance. */
interface Compared {
  name: string;
  width: number;
  height: number;
  differing: number;
  largest: number;
  /** The mean of every pixel's largest channel difference. */
  mean: number;
}

/** A channel difference (of 255, on premultiplied values) that antialiasing alone may make. */
const TOLERANCE = 48;
/** The share of a picture's pixels that may differ past it: its antialiased edges (at most 2.1 % seen, on a 37 × 37 drawing). */
const SHARE = 0.04;
/**
 * The mean difference a picture may have, of 255: at most 4.9 seen, on small drawings of strokes that
 * are nearly all edge; a picture drawn a pixel off or in other colours is far beyond it.
 */
const MEAN = 8;

describe.skipIf(missing !== null)("the painter draws the built-in characters as the web engine does", () => {
  let app: VelloraApp;
  beforeAll(async () => {
    app = await VelloraApp.start({ config: { language: "en", character: "vask.miso" } });
    await app.openSettings();
  });
  afterAll(async () => {
    await app?.quit();
  });

  // The window at zoom 1 and at zoom 3 on a screen of density 1.
  test.each(["vask.miso", "vask.bolt", "vask.kuro"].flatMap((id) => [0.575, 1.725].map((scale) => [id, scale] as const)))("%s at %f pixels a unit", async (id, scale) => {
    const pkg = loadPackage(new Uint8Array(readFileSync(resolve(__dirname, `../public/characters/${id}.vask`))));
    const { pictures } = partPictureJob(pkg, pkg.rig.parts, scale, resolvePalette(pkg.rig, {}));
    const compared = await app.driver.executeAsyncScript<Compared[] | string>(
      function (job: string, pictures: { name: string; svg: string; sizes: [number, number][] }[], tolerance: number, done: (result: Compared[] | string) => void) {
        const ipc = (window as unknown as { __VELLORA_IPC__: { invoke(c: string, a: unknown): Promise<ArrayBuffer> } }).__VELLORA_IPC__;
        const engine = async (svg: string, w: number, h: number) => {
          const url = URL.createObjectURL(new Blob([svg], { type: "image/svg+xml" }));
          try {
            const picture = new Image();
            picture.src = url;
            await picture.decode();
            const canvas = document.createElement("canvas");
            canvas.width = w;
            canvas.height = h;
            const context = canvas.getContext("2d")!;
            context.drawImage(picture, 0, 0, w, h);
            return context.getImageData(0, 0, w, h).data;
          } finally {
            URL.revokeObjectURL(url);
          }
        };
        const premultiplied = (p: Uint8ClampedArray | Uint8Array, i: number, c: number) => (c === 3 ? p[i + 3] : (p[i + c] * p[i + 3]) / 255);
        (async () => {
          const answer = new Uint8Array(await ipc.invoke("draw_pictures", Uint8Array.from(atob(job), (c) => c.charCodeAt(0))));
          const out: Compared[] = [];
          let at = 0;
          for (const { name, svg, sizes } of pictures) {
            if (answer[at++] !== 0) return done(`${name} was not drawn`);
            for (const [w, h] of sizes) {
              const painted = answer.subarray(at, at + w * h * 4);
              at += w * h * 4;
              const drawn = await engine(svg, w, h);
              let differing = 0;
              let largest = 0;
              let sum = 0;
              for (let i = 0; i < drawn.length; i += 4) {
                let worst = 0;
                for (let c = 0; c < 4; c++) worst = Math.max(worst, Math.abs(premultiplied(drawn, i, c) - premultiplied(painted, i, c)));
                if (worst > tolerance) differing++;
                largest = Math.max(largest, worst);
                sum += worst;
              }
              out.push({ name, width: w, height: h, differing, largest: Math.round(largest), mean: sum / (w * h) });
            }
          }
          done(out);
        })().catch((error: unknown) => done(String(error)));
      },
      Buffer.from(encodePictureJob(pictures)).toString("base64"),
      pictures.map((p) => ({ name: p.name, svg: new TextDecoder().decode(p.bytes), sizes: p.sizes })),
      TOLERANCE,
    );
    if (typeof compared === "string") throw new Error(compared);
    const worst = [...compared].sort((a, b) => b.differing / (b.width * b.height) - a.differing / (a.width * a.height));
    console.log(
      `${id} at ${scale}: ${compared.length} drawings; most different: ` +
        worst.slice(0, 3).map((c) => `${c.name} ${c.width}×${c.height} ${((100 * c.differing) / (c.width * c.height)).toFixed(2)} % (largest ${c.largest})`).join(", ") +
        `; largest mean difference ${Math.max(...compared.map((c) => c.mean)).toFixed(2)}`,
    );
    const over = compared
      .filter((c) => c.differing > SHARE * c.width * c.height || c.mean > MEAN)
      .map((c) => `${c.name} ${c.width}×${c.height}: ${c.differing} pixels, mean ${c.mean.toFixed(2)}`);
    expect(over).toEqual([]);
  }, 180_000);
});
