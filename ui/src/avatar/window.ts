// The avatar window's program: starts the PixiJS stage, loads the configured character with its
// fallbacks, feeds it input and tracking, obeys character commands, shows the speech bubble and
// reports the character's state after every change.
import "pixi.js/unsafe-eval"; // the pages' content-security policy forbids eval
import { Application, UPDATE_PRIORITY } from "pixi.js";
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
import { buildDesignModel, importDesign } from "./design";
import { fallbackId, FALLBACK_MESSAGE } from "./fallback";
import { forgetLook, saveLook } from "./looks";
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
  // A design preview is shown or on its way; until a character is loaded in its place, closing the
  // settings window puts the chosen one back.
  let previewShown = false;
  // The error of the latest load or design: it stays in every report until the next one.
  let loadError: string | null = null;
  let firstLoadStarted = false;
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

  const reportLoad = (error: string | null) => {
    loadError = error;
    reportState(error);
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

  let pixiDrawn = true;
  const showPixiStage = (on: boolean) => {
    app.canvas.style.display = on ? "block" : "none";
    if (on === pixiDrawn) return;
    pixiDrawn = on;
    if (on) app.ticker.add(app.render, app, UPDATE_PRIORITY.LOW);
    else app.ticker.remove(app.render, app);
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
      // The 3D module comes with three.js: loaded when a glTF character is first shown.
      const { loadAvatar3D } = await import("../avatar3d");
      next = await loadAvatar3D(id, bytes, settings, chosen, stage);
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
    showPixiStage(next.kind === "2d");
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
      if (await mountAvatar(id, bytes, serial)) {
        previewShown = false;
        reportLoad(null);
      }
    } catch (error) {
      if (loadSerial !== serial) return serial;
      console.error(error);
      const message = messageOf(error);
      const fallback = fallbackId(id);
      if (!avatar && fallback !== null) {
        const last = await load(fallback);
        // A newer load started while the fallback ran: that one reports, not this old failure.
        if (loadSerial !== last) return last;
        reportLoad(`${translate(FALLBACK_MESSAGE)} ${translate(message)}`);
        return last;
      } else {
        reportLoad(message);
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
    reportState(loadError);
  };

  const showDesign = async (spec: unknown, save: unknown) => {
    const serial = ++loadSerial;
    if (save !== true) previewShown = true;
    try {
      const design = await buildDesignModel(spec, translate("My character"));
      if (loadSerial !== serial) return;
      if (save !== true) {
        // A preview starts from the design's own colours and outfit, never from a saved look.
        if (await mountAvatar(design.id, design.bytes, serial, emptyLook())) reportLoad(null);
        return;
      }
      await importDesign(design);
      if (settings.character === design.id) {
        settings = await forgetLook(design.id);
        await loadCharacter(design.id);
      } else {
        // The "vask://config" event that follows loads it.
        await forgetLook(design.id, { character: design.id });
      }
    } catch (error) {
      if (loadSerial !== serial) return;
      console.error(error);
      reportLoad(translate(messageOf(error)));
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
    reportState(error ?? loadError);
  };

  const applyConfig = (next: Config) => {
    const characterChanged = next.character !== settings.character;
    const languageChanged = next.language !== settings.language;
    settings = next;
    if (languageChanged) applyLanguage();
    app.ticker.maxFPS = next.fpsLimit;
    avatar?.setConfig(next);
    // Before the first load starts, that load takes the newest character itself.
    if (characterChanged && firstLoadStarted) void loadCharacter(next.character);
    else relayout();
  };

  // 3.
  applyLanguage();

  // 4. One frame: advance and draw the current character. While a 3D character shows, its own
  // renderer draws it and the hidden, empty PixiJS stage is not drawn at all.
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
  // A change saved while the page started, before it listened, would be missed otherwise.
  applyConfig(await getConfig());
  await listenEvent<unknown>(EVENTS.command, handleCharacterCommand);
  // The design page asks for "reload" as it goes, but a window closed by the window manager may take
  // that request with it.
  await listenEvent<unknown>(EVENTS.settingsClosed, () => {
    if (previewShown) void loadCharacter(settings.character);
  });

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
  firstLoadStarted = true;
  await loadCharacter(settings.character);
  await refreshCharacterList();
  document.documentElement.dataset.ready = "1";
}
