// Builds Avatar3D instances in Node: a stand-in renderer records what the character asks of it.
import { normalizeConfig } from "../../bridge";
import type { Look } from "../../avatar/types";
import type { StageRenderer } from "../avatar3d";
import { loadAvatar3D } from "../load";

export interface FakeRenderer extends StageRenderer {
  readonly calls: string[];
  readonly canvas: { dataset: Record<string, string>; style: Record<string, string>; removed: boolean };
}

export function fakeRenderer(): FakeRenderer {
  const calls: string[] = [];
  const canvas = {
    dataset: {} as Record<string, string>,
    style: {} as Record<string, string>,
    removed: false,
    remove() {
      this.removed = true;
    },
  };
  return {
    calls,
    canvas,
    domElement: canvas as unknown as HTMLCanvasElement,
    shadowMap: { enabled: false, type: 0 } as StageRenderer["shadowMap"],
    setClearColor: (colour: unknown, alpha?: number) => void calls.push(`clear ${String(colour)} ${alpha}`),
    setPixelRatio: (ratio: number) => void calls.push(`ratio ${ratio}`),
    setSize: (w: number, h: number) => void calls.push(`size ${w}x${h}`),
    render: () => void calls.push("render"),
    dispose: () => void calls.push("dispose"),
    forceContextLoss: () => void calls.push("lose context"),
  } as FakeRenderer;
}

export async function makeAvatar(bytes: Uint8Array, settings: Record<string, unknown> = {}, look: Look | null = null) {
  const renderer = fakeRenderer();
  const appended: unknown[] = [];
  const avatar = await loadAvatar3D("test.model", bytes, normalizeConfig(settings), look, { appendChild: (n) => appended.push(n) }, {
    createRenderer: () => renderer,
  });
  return { avatar, renderer, appended };
}

/** Advances the character by `seconds` in frames of 1/60 s. */
export function run(avatar: { update(dt: number): void }, seconds: number): void {
  for (let t = 0; t < seconds - 1e-9; t += 1 / 60) avatar.update(1 / 60);
}
