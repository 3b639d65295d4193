// The character's own materials are compiled without the shadow map. The model casts its shadow onto
// the desk but receives none, so the shadow sampling in its shaders never changes a pixel; left in,
// the software GL driver of a machine without a GPU compiles it into every one of them before the
// first frame.
import type { Material, Object3D, Mesh } from "three";

const NO_SHADOW_MAP = "#undef USE_SHADOWMAP\n";
const done = new WeakSet<Material>();

function compileWithoutShadowMap(material: Material): void {
  if (done.has(material)) return;
  done.add(material);
  const before = material.onBeforeCompile;
  const key = material.customProgramCacheKey;
  material.onBeforeCompile = (shader, renderer) => {
    before.call(material, shader, renderer);
    shader.vertexShader = NO_SHADOW_MAP + shader.vertexShader;
    shader.fragmentShader = NO_SHADOW_MAP + shader.fragmentShader;
  };
  material.customProgramCacheKey = () => `${key.call(material)}|no shadow map`;
}

/** Compiles the materials of every mesh under `root` that receives no shadow without the shadow map. */
export function skipShadowSampling(root: Object3D): void {
  root.traverse((node) => {
    const mesh = node as Mesh;
    if (!mesh.isMesh || mesh.receiveShadow) return;
    for (const material of Array.isArray(mesh.material) ? mesh.material : [mesh.material]) compileWithoutShadowMap(material);
  });
}
