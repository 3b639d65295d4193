// The floor of the first-look benchmark: the least a page does to show a VRM character with three.js
// and three-vrm. It reads the model file, parses it, and draws it every frame on a transparent,
// antialiased 460 x 460 canvas with its spring bones updated, nothing else.
import { AmbientLight, Box3, Clock, DirectionalLight, PerspectiveCamera, Scene, Vector3, WebGLRenderer } from "three";
import { GLTFLoader } from "three/examples/jsm/loaders/GLTFLoader.js";
import { VRMLoaderPlugin, VRMUtils } from "@pixiv/three-vrm";

const renderer = new WebGLRenderer({ alpha: true, antialias: true, premultipliedAlpha: true, powerPreference: "low-power" });
renderer.setClearColor(0x000000, 0);
renderer.setPixelRatio(window.devicePixelRatio || 1);
renderer.setSize(460, 460, false);
document.body.appendChild(renderer.domElement);

const bytes = await (await fetch("./character.vrm")).arrayBuffer();
performance.mark("floor:bytes");
const loader = new GLTFLoader();
loader.register((parser) => new VRMLoaderPlugin(parser));
const gltf = await loader.parseAsync(bytes, "");
const vrm = gltf.userData.vrm;
VRMUtils.rotateVRM0(vrm);
performance.mark("floor:parsed");

const scene = new Scene();
scene.add(vrm.scene);
const light = new DirectionalLight(0xffffff, 2.3);
light.position.set(-0.5, 2, 2);
scene.add(light, new AmbientLight(0xffffff, 1.15));
const box = new Box3().setFromObject(vrm.scene);
const centre = box.getCenter(new Vector3());
const height = box.max.y - box.min.y;
const camera = new PerspectiveCamera(20, 1, 0.05, 50);
camera.position.set(centre.x, centre.y + 0.2 * height, centre.z + (0.6 * height) / Math.tan((10 * Math.PI) / 180));
camera.lookAt(centre);

const clock = new Clock();
let frames = 0;
renderer.setAnimationLoop(() => {
  vrm.update(Math.min(clock.getDelta(), 0.1));
  renderer.render(scene, camera);
  if (++frames === 1) performance.mark("floor:shown");
});
setInterval(() => fetch(`bare://localhost/frames/${frames}`), 1000);
