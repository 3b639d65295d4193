// Draws a Rig with PixiJS: one textured mesh per part in a z-sorted container, stencil masks,
// textures rasterised from the package's part images.
import "pixi.js/unsafe-eval"; // the pages' content-security policy forbids eval
import { Container, Mesh, MeshGeometry, Texture } from "pixi.js";
import type { CharacterPackage } from "./package";
import { rasterizeParts } from "./rasterize";
import type { Rig } from "./rig";

const MIN_SHOWN_OPACITY = 0.003;

export class RigView {
  /** Holds the part meshes; desk props may join it and share the z ordering. */
  readonly container = new Container({ sortableChildren: true });
  readonly meshes: Mesh[] = [];
  private readonly geometries: MeshGeometry[] = [];
  private readonly owned: (Texture | null)[] = [];

  constructor(private readonly rig: Rig) {
    const byId = new Map<string, Mesh>();
    for (const part of rig.parts) {
      const geometry = new MeshGeometry({
        positions: part.vertices,
        uvs: part.uvs,
        indices: Uint32Array.from(part.indices),
      });
      const mesh = new Mesh({ geometry, texture: Texture.EMPTY });
      mesh.label = part.id;
      mesh.zIndex = part.z;
      this.container.addChild(mesh);
      this.meshes.push(mesh);
      this.geometries.push(geometry);
      this.owned.push(null);
      byId.set(part.id, mesh);
    }
    rig.parts.forEach((part, i) => {
      const mask = part.mask === undefined ? undefined : byId.get(part.mask);
      if (mask) this.meshes[i].mask = mask; // a mask mesh is then not drawn by itself
    });
    this.sync();
  }

  /** Copies the rig's part state into the meshes; call after every Rig.update. */
  sync(): void {
    const parts = this.rig.parts;
    for (let i = 0; i < parts.length; i++) {
      const part = parts[i];
      const mesh = this.meshes[i];
      const shown = part.visible && part.opacity > MIN_SHOWN_OPACITY;
      mesh.visible = shown;
      if (!shown) continue;
      mesh.alpha = part.opacity;
      this.geometries[i].getBuffer("aPosition").update();
    }
  }

  setTexture(index: number, source: HTMLCanvasElement): void {
    const texture = Texture.from(source, true);
    this.meshes[index].texture = texture;
    this.owned[index]?.destroy(true);
    this.owned[index] = texture;
  }

  /**
   * Rasterises every part at `scale` pixels per canvas unit. A part whose picture fails keeps its
   * previous texture; the failures are returned for the caller to report.
   */
  async rasterizeAll(pkg: Pick<CharacterPackage, "files">, scale: number, colours: Readonly<Record<string, string>>): Promise<Error[]> {
    const failures: Error[] = [];
    const drawn = await rasterizeParts(pkg, this.rig.parts, scale, colours);
    drawn.forEach((result, i) => {
      if (result.status === "fulfilled") this.setTexture(i, result.value);
      else failures.push(result.reason instanceof Error ? result.reason : new Error(String(result.reason)));
    });
    return failures;
  }

  destroy(): void {
    for (const t of this.owned) t?.destroy(true);
    this.container.destroy({ children: true });
  }
}
