// The avatar window's program: starts the PixiJS stage, loads the configured character with its
// fallbacks, feeds it input and tracking, obeys character commands, shows the speech bubble and
// reports the character's state after every change.
import "pixi.js/unsafe-eval"; // the pages' content-security policy forbids eval
import { Application } from "pixi.js";
import {
  EVENTS,
  getConfig,
  invokeCommand,
  isDesktop,
  listCharacters,
  listenEvent,
  onAccount,
  onConfig,
  readCharacter,
  seedStarterRules,
  type Config,
  type Look,
} from "../bridge";
import { desktopIpc, errorText } from "../bridge/ipc";
import { resolveLanguage, setLanguage, translate } from "../stage/i18n";
import { limitBatchTextures } from "../stage/batch-textures";
import { isGlb, loadPackage } from "../stage/package";
import { Avatar2D } from "./avatar2d";
import { Bubble } from "./bubble";
import { fallbackId, FALLBACK_MESSAGE } from "./fallback";
import { saveLook } from "./looks";
import { startPreviewInput } from "./preview-input";
import { createSpeaker } from "./speech";
import { EMPTY_STATE, STAGE_BACKGROUNDS, type CharacterCommand, type InputEvent, type StageAvatar, type StateReport, type TrackingFrame } from "./types";

const MAX_STEP = 0.1;

function element<T extends HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`The page has no element "${id}".`);
  return found as T;
}

function messageOf(error: unknown): string {
  return errorText(error);
}

function isCommand(value: unknown): value is CharacterCommand {
  return typeof value === "object" && value !== null && typeof (value as { type?: unknown }).type === "string";
}

function emptyLook(): Look {
  return { colors: {}, slots: {} };
}

/** The 3D character and the designer kit come with their own modules; until then they fail clearly. */
async function loadAvatar3D(): Promise<StageAvatar> {
  throw new Error("3D characters cannot be shown in this version.");
}

export async function runAvatarWindow(): Promise<void> {
  try {
    await start();
  } catch (error) {
    console.error(error);
    document.body.textContent = `Vellora could not start: ${messageOf(error)}`;
  }
}

async function start(): Promise<void> {
  const stage = element<HTMLDivElement>("stage");
  const bubble = new Bubble(element<HTMLDivElement>("bubble"));
  const controls = element<HTMLDivElement>("controls");
  const openSettings = element<HTMLButtonElement>("openSettings");
  const quitApp = element<HTMLButtonElement>("quitApp");

  // 1. The PixiJS application, drawing one texture per batch (see batch-textures.ts).
  limitBatchTextures();
  const app = new Application();
  await app.init({
    backgroundAlpha: 0,
    resizeTo: window,
    antialias: true,
    autoDensity: true,
    resolution: window.devicePixelRatio || 1,
    preference: "webgl",
    powerPreference: "low-power",
  });
  stage.appendChild(app.canvas);

  // Window program state.
  let settings: Config = await getConfig();
  let avatar: StageAvatar | null = null;
  let loadSerial = 0;
  let known: { id: string; name: string }[] = [];

  // 2. The starter rules reach a new installation's settings file. A document that cannot be read
  // is left alone: writing the defaults then could replace the user's rules.
  try {
    await seedStarterRules();
  } catch (error) {
    console.error("vask: could not check the stored rules:", error);
  }

  const reportState = (error: string | null = null) => {
    const base: StateReport = avatar ? avatar.state() : { ...EMPTY_STATE };
    const state: StateReport = { ...base, error, characters: known.map((c) => ({ ...c })) };
    invokeCommand("report_state", { state }).catch((e: unknown) => console.error("vask: could not report the state:", e));
  };

  const relayout = () => {
    document.body.style.background = STAGE_BACKGROUNDS[settings.background] ?? "transparent";
    avatar?.layout(app.screen.width, app.screen.height, app.renderer.resolution);
  };

  const applyLanguage = () => {
    const lang = resolveLanguage(settings.language);
    setLanguage(lang);
    openSettings.title = translate("Settings");
    openSettings.setAttribute("aria-label", openSettings.title);
    quitApp.title = translate("Quit Vellora");
    quitApp.setAttribute("aria-label", quitApp.title);
    if (isDesktop) invokeCommand("set_ui_language", { lang }).catch(() => undefined);
  };

  const speakText = createSpeaker({
    engine: typeof speechSynthesis === "undefined" ? null : speechSynthesis,
    makeUtterance: (text) => new SpeechSynthesisUtterance(text),
    settings: () => ({ speech: settings.speech, lang: resolveLanguage(settings.language) }),
    frame: (frame) => avatar?.track(frame),
  });

  const showBubble = (text: unknown, seconds?: unknown) => {
    const shown = bubble.show(text, seconds);
    if (shown !== "") speakText(shown);
  };

  const mountAvatar = async (id: string, bytes: Uint8Array, serial: number, look?: Look): Promise<boolean> => {
    const chosen = look ?? settings.looks[id] ?? emptyLook();
    let next: StageAvatar;
    if (isGlb(bytes)) {
      next = await loadAvatar3D();
      if (loadSerial !== serial) {
        next.dispose();
        return false;
      }
    } else {
      const created = new Avatar2D(loadPackage(bytes), settings, chosen);
      app.stage.addChild(created.view);
      next = created;
    }
    avatar?.dispose();
    avatar = next;
    app.canvas.style.display = next.kind === "3d" ? "none" : "block";
    relayout();
    next.update(0);
    next.render();
    return true;
  };

  /**
   * Loads a character; resolves to the serial of the last load it started (its own or a fallback's),
   * which is still `loadSerial` only when nothing newer began meanwhile.
   */
  const load = async (id: string): Promise<number> => {
    const serial = ++loadSerial;
    try {
      const bytes = await readCharacter(id);
      if (loadSerial !== serial) return serial;
      if (await mountAvatar(id, bytes, serial)) reportState(null);
    } catch (error) {
      if (loadSerial !== serial) return serial;
      console.error(error);
      const message = messageOf(error);
      const fallback = fallbackId(id);
      if (!avatar && fallback !== null) {
        const last = await load(fallback);
        // A newer load started while the fallback ran: that one reports, not this old failure.
        if (loadSerial !== last) return last;
        reportState(`${translate(FALLBACK_MESSAGE)} ${translate(message)}`);
        return last;
      } else {
        reportState(message);
      }
    }
    return serial;
  };
  const loadCharacter = async (id: string) => {
    await load(id);
  };

  const refreshCharacterList = async () => {
    try {
      const entries = await listCharacters();
      known = entries.map((e) => ({ id: e.id, name: e.name }));
    } catch {
      return;
    }
    reportState(null);
  };

  const showDesign = async (_spec: unknown, _save: unknown) => {
    const serial = ++loadSerial;
    try {
      throw new Error("Designing characters is not available in this version.");
    } catch (error) {
      if (loadSerial !== serial) return;
      reportState(translate(messageOf(error)));
    }
  };

  const handleCharacterCommand = (command: unknown) => {
    if (!isCommand(command)) return;
    switch (command.type) {
      case "reload":
        void loadCharacter(settings.character);
        return;
      case "say":
        showBubble(command.text, command.seconds);
        return;
      case "design":
        void showDesign(command.spec, command.save);
        return;
    }
    if (!avatar) return;
    const error = avatar.command(command);
    if (error === null && (command.type === "slot" || command.type === "color")) void saveLook(avatar.id, avatar.look());
    reportState(error);
  };

  const applyConfig = (next: Config) => {
    const characterChanged = next.character !== settings.character;
    const languageChanged = next.language !== settings.language;
    settings = next;
    if (languageChanged) applyLanguage();
    app.ticker.maxFPS = next.fpsLimit;
    avatar?.setConfig(next);
    if (characterChanged) void loadCharacter(next.character);
    else relayout();
  };

  // 3.
  applyLanguage();

  // 4. One frame: advance and draw the current character.
  app.ticker.maxFPS = settings.fpsLimit;
  app.ticker.add((ticker) => {
    if (!avatar) return;
    avatar.update(Math.min(ticker.elapsedMS / 1000, MAX_STEP));
    avatar.render();
  });
  app.renderer.on("resize", relayout);

  // 5. Events.
  await listenEvent<InputEvent | InputEvent[]>(EVENTS.input, (payload) => {
    if (!avatar) return;
    if (Array.isArray(payload)) for (const event of payload) avatar.input(event);
    else if (payload && typeof payload === "object") avatar.input(payload);
  });
  await listenEvent<TrackingFrame>(EVENTS.tracking, (frame) => {
    if (avatar && frame && typeof frame === "object") avatar.track(frame);
  });
  await onConfig(applyConfig);
  await listenEvent<unknown>(EVENTS.command, handleCharacterCommand);

  // 6. Window controls in the desktop application, the page's own input in a browser.
  if (isDesktop) {
    stage.addEventListener("mousedown", (event) => {
      if (event.button === 0 && event.detail === 1) desktopIpc().startDragging().catch(() => undefined);
    });
    stage.addEventListener("dblclick", () => void invokeCommand("open_settings").catch(() => undefined));
    stage.addEventListener("contextmenu", (event) => event.preventDefault());
    controls.hidden = false;
    openSettings.addEventListener("click", () => void invokeCommand("open_settings").catch(() => undefined));
    quitApp.addEventListener("click", () => void invokeCommand("quit_app").catch(() => undefined));
  } else {
    startPreviewInput(window);
  }

  // 7. A sign-in or sign-out changes the list of characters.
  await onAccount(() => {
    void refreshCharacterList();
    if (!avatar) void loadCharacter(settings.character);
  });

  // 8.
  await loadCharacter(settings.character);
  await refreshCharacterList();
  document.documentElement.dataset.ready = "1";
}
