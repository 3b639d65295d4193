// The avatar window's program: loads the configured character with its fallbacks, feeds it input
// and tracking, obeys character commands, shows the speech bubble and reports the character's state
// after every change. The first character starts loading as soon as the settings are read, while the
// rest of start-up goes on; the 2D stage (PixiJS) starts only when a 2D character is first shown.
import {
  EVENTS,
  getConfig,
  invokeCommand,
  isDesktop,
  listCharacters,
  listenEvent,
  loadCharacterIndex,
  onAccount,
  onConfig,
  readBuiltInCharacter,
  readCharacter,
  seedStarterRules,
  type Config,
  type Look,
} from "../bridge";
import { desktopIpc, errorText } from "../bridge/ipc";
import type { DesignSpec } from "../design-build";
import { resolveLanguage, setLanguage, translate } from "../i18n/i18n";
import { settleWithin } from "../common/patience";
import { markStep } from "../common/step-marks";
import { isGlb } from "../package/glb";
import { Bubble } from "./bubble";
import { importDesign, prepareDesign, type PreparedDesign } from "./design";
import { fallbackId, FALLBACK_MESSAGE, nameIn, readStandIn, standInFor, standInText, type StandIn } from "./fallback";
import { FrameLoop } from "./frame-loop";
import { forgetLook, saveLook } from "./looks";
import { expectsThreeD, rememberShownKind } from "./shown-kind";
import { startPreviewInput } from "./preview-input";
import { createSpeaker } from "./speech";
import type { Stage2D } from "./stage2d";
import { EMPTY_STATE, STAGE_BACKGROUNDS, type CharacterCommand, type InputEvent, type StageAvatar, type StateReport, type TrackingFrame } from "./types";

const MAX_STEP = 0.1;

function element<T extends HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`The page has no element "${id}".`);
  return found as T;
}

// The name a design command was sent with, as the back end waits for it.
function designName(spec: unknown): string | undefined {
  const name = typeof spec === "object" && spec !== null ? (spec as { name?: unknown }).name : undefined;
  return typeof name === "string" ? name : undefined;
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

/** The browser's own words for an import that failed: an import that never settles fails with them too. */
function moduleNotLoaded(): Error {
  return new Error("Importing a module script failed.");
}

/** Loads the 3D module (three.js); a second call waits for the same load. */
function load3DModule() {
  return settleWithin(import("../avatar3d"), moduleNotLoaded);
}

/** Starts loading the 3D module at once when `id` is a built-in 3D character, while its bytes are read. */
function preload3DModule(id: string): void {
  loadCharacterIndex().then(
    (index) => {
      if (index.some((item) => item.id === id && item.kind === "3d")) load3DModule().catch(() => undefined);
    },
    () => undefined,
  );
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

  // Loaded while the settings are read: three.js when the last character shown was 3D, and the
  // built-in list, which tells a 3D character by its id.
  if (expectsThreeD()) load3DModule().catch(() => undefined);
  loadCharacterIndex().catch(() => undefined);

  // Window program state.
  let settings: Config = await getConfig();
  markStep("avatar:settings");
  let avatar: StageAvatar | null = null;
  let loadSerial = 0;
  // A design preview is shown or on its way; until a character is loaded in its place, closing the
  // settings window puts the chosen one back.
  let previewShown = false;
  // The error that a new character list repeats: the latest load's or design's, so that the start-up
  // fallback's message outlives the list that follows it. A command's report, which carries the
  // command's own outcome, ends it.
  let loadError: string | null = null;
  // A 3D character draws its first frame as it is shown; the frame loop's next frame is not drawn,
  // so that this one is put on screen at once.
  let firstFrameDrawn = false;
  let known: { id: string; name: string }[] = [];
  // Reports wait for the list asked for as the page starts: one sent before it would tell the back end,
  // and the agents that ask it, that no characters are installed.
  let firstListed = false;
  // What the back end started the page with in place of a character that stopped or crashed it: shown
  // while that character is the setting, for this run only. A new choice drops it.
  let standIn: StandIn | null = readStandIn(location.search);
  // The fallback on screen in place of the chosen character that failed to load, as long as `avatar`
  // is it: a later sign-in or keyring answer may let the chosen one load.
  let fallenBack: { chosen: string; avatar: StageAvatar } | null = null;
  // The design preview on screen, as long as `avatar` is it.
  let preview: { spec: DesignSpec; avatar: StageAvatar } | null = null;
  // The 2D stage, once a 2D character has been shown.
  let stage2d: Stage2D | null = null;
  let stage2dStarting: Promise<Stage2D> | null = null;

  // `design` names the saved design whose failure `error` is: the agent that asked for it waits for that.
  const reportState = (error: string | null = null, design?: string) => {
    if (!firstListed) {
      void firstListing.then(() => reportState(error, design));
      return;
    }
    const base: StateReport = avatar ? avatar.state() : { ...EMPTY_STATE };
    // A loaded character goes by the name the list gives it, as its card does: a model without a
    // name of its own is listed under its file's. A design preview goes by its own.
    const listed = preview?.avatar === avatar ? undefined : known.find((c) => c.id === base.character?.id);
    const character = base.character && listed ? { ...base.character, name: listed.name } : base.character;
    const state: StateReport = { ...base, character, error, characters: known.map((c) => ({ ...c })) };
    invokeCommand("report_state", design === undefined ? { state } : { state, design }).catch((e: unknown) => console.error("vask: could not report the state:", e));
  };

  const reportLoad = (error: string | null, design?: string) => {
    loadError = error;
    reportState(error, design);
  };

  const relayout = () => {
    document.body.style.background = STAGE_BACKGROUNDS[settings.background] ?? "transparent";
    if (stage2d) avatar?.layout(stage2d.width, stage2d.height, stage2d.resolution);
    else avatar?.layout(window.innerWidth, window.innerHeight, window.devicePixelRatio || 1);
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

  // The 2D stage is drawn only while a 2D character is shown.
  let pixiDrawn = false;
  const showPixiStage = (on: boolean) => {
    if (stage2d) stage2d.canvas.style.display = on ? "block" : "none";
    pixiDrawn = on && stage2d !== null;
  };

  const startStage2D = (): Promise<Stage2D> => {
    stage2dStarting ??= settleWithin(import("./stage2d"), moduleNotLoaded)
      .then(({ startStage2D }) => startStage2D(stage))
      .then((started) => {
        stage2d = started;
        started.onResize(relayout);
        return started;
      });
    stage2dStarting.catch(() => (stage2dStarting = null));
    return stage2dStarting;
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

  /**
   * Shows a character in place of the current one. With `takeOver`, a 3D character takes over the
   * renderer (and the desk, when it fits) of a 3D character it replaces, as a design's new model does.
   */
  const mountAvatar = async (id: string, bytes: Uint8Array, serial: number, look?: Look, takeOver = false): Promise<boolean> => {
    const chosen = look ?? settings.looks[id] ?? emptyLook();
    let next: StageAvatar;
    if (isGlb(bytes)) {
      // The 3D module comes with three.js: loaded when a glTF character is first shown.
      const module3d = await load3DModule();
      markStep("avatar:module-3d");
      const parsed = await module3d.parseAvatar3D(bytes);
      if (loadSerial !== serial) {
        parsed.discard();
        return false;
      }
      const loan = takeOver && avatar instanceof module3d.Avatar3D ? avatar.lend() : undefined;
      next = module3d.buildAvatar3D(parsed, id, settings, chosen, stage, { loan });
    } else {
      const started = stage2d ?? (await startStage2D());
      if (loadSerial !== serial) return false;
      // Laid out and drawn before it takes the stage: a drawing refused fails the load, and the
      // character on screen stays until the new one can be seen.
      const built = started.create(bytes, settings, chosen);
      try {
        built.layout(started.width, started.height, started.resolution);
        await built.drawn();
      } catch (error) {
        built.dispose();
        throw error;
      }
      if (loadSerial !== serial) {
        built.dispose();
        return false;
      }
      started.show(built);
      next = built;
    }
    const previous = avatar;
    avatar = next;
    showPixiStage(next.kind === "2d");
    relayout();
    next.update(0);
    next.render();
    firstFrameDrawn = next.kind === "3d";
    rememberShownKind(next.kind);
    // Freed after the new character's first frame: shaders it shares with a renderer it took over
    // stay compiled.
    previous?.dispose();
    markStep("avatar:shown");
    return true;
  };

  const showsFallbackFor = (id: string) => avatar !== null && fallenBack?.avatar === avatar && fallenBack.chosen === id;

  /**
   * Loads a character; resolves to the serial of the last load it started (its own or a fallback's),
   * which is still `loadSerial` only when nothing newer began meanwhile. Fallbacks and stand-ins are
   * the built-in files (`builtIn`), never an import that claims their id. Shown, it reports `note`.
   */
  const load = async (id: string, builtIn = false, note: string | null = null): Promise<number> => {
    const serial = ++loadSerial;
    preload3DModule(id);
    try {
      const bytes = await (builtIn ? readBuiltInCharacter(id) : readCharacter(id));
      markStep("avatar:bytes");
      if (loadSerial !== serial) return serial;
      if (await mountAvatar(id, bytes, serial)) {
        previewShown = false;
        reportLoad(note);
      }
    } catch (error) {
      if (loadSerial !== serial) return serial;
      console.error(error);
      const message = messageOf(error);
      const fallback = fallbackId(id);
      const fallbackReport = `${translate(FALLBACK_MESSAGE)} ${translate(message)}`;
      if (showsFallbackFor(id)) {
        reportLoad(fallbackReport);
      } else if (!avatar && fallback !== null) {
        const last = await load(fallback, true);
        // A newer load started while the fallback ran: that one reports, not this old failure.
        if (loadSerial !== last) return last;
        fallenBack = avatar ? { chosen: id, avatar } : null;
        reportLoad(fallbackReport);
        return last;
      } else {
        reportLoad(message);
      }
    }
    return serial;
  };
  /** The known-characters list, listed again; false when listing failed (the list is kept). */
  const listKnown = async (): Promise<boolean> => {
    try {
      const entries = await listCharacters();
      known = entries.map((e) => ({ id: e.id, name: e.name }));
      return true;
    } catch {
      return false;
    }
  };

  /** Shows the stand-in given for the chosen character (nothing when none is left) and says why. */
  const loadStandIn = async (given: StandIn) => {
    const serial = ++loadSerial;
    // The chosen one named as the character list names it; the stand-in is the built-in, whatever
    // an import calls itself under its id.
    await listKnown();
    const builtIn = given.instead === null ? [] : await loadCharacterIndex().catch(() => []);
    if (loadSerial !== serial) return;
    const instead = given.instead === null ? null : nameIn(builtIn, given.instead);
    const note = standInText(given.why, nameIn(known, given.chosen), instead, translate);
    if (given.instead === null) reportLoad(note);
    else await load(given.instead, true, note);
  };

  /** Shows the chosen character, or while it has a stand-in for this run, the stand-in. */
  const loadCharacter = async (id: string) => {
    const given = standInFor(id, standIn);
    if (given) await loadStandIn(given);
    else await load(id);
  };

  const refreshCharacterList = async () => {
    if (await listKnown()) reportState(loadError);
  };

  /**
   * Shows a preview in place on the preview already shown when the model allows it (colours, worn
   * slots, name); true when it did.
   */
  const restylePreview = async (design: PreparedDesign, serial: number): Promise<boolean> => {
    if (!preview || preview.avatar !== avatar) return false;
    const { Avatar3D, parseVaskExtras } = await load3DModule();
    if (loadSerial !== serial || preview?.avatar !== avatar || !(avatar instanceof Avatar3D) || !design.sameModelAs(preview.spec)) return false;
    avatar.restyle(design.id, design.name, parseVaskExtras(design.vask));
    preview = { spec: design.spec, avatar };
    return true;
  };

  const showDesign = async (spec: unknown, save: unknown) => {
    const serial = ++loadSerial;
    if (save !== true) previewShown = true;
    try {
      const design = await prepareDesign(spec, translate("My character"));
      if (loadSerial !== serial) return;
      if (save !== true) {
        if (await restylePreview(design, serial)) {
          reportLoad(null);
          return;
        }
        if (loadSerial !== serial) return;
        // A preview starts from the design's own colours and outfit, never from a saved look.
        const built = design.build();
        if (await mountAvatar(built.id, built.bytes, serial, emptyLook(), true)) {
          preview = { spec: design.spec, avatar: avatar as StageAvatar };
          reportLoad(null);
        }
        return;
      }
      await importDesign(design.build());
      // The user's own new version is loaded as it is, whatever stood in for its id before.
      if (standIn?.chosen === design.id) standIn = null;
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
      reportLoad(translate(messageOf(error)), save === true ? designName(spec) : undefined);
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
    loadError = null;
    reportState(error);
  };

  const applyConfig = (next: Config) => {
    const characterChanged = next.character !== settings.character;
    const languageChanged = next.language !== settings.language;
    settings = next;
    if (languageChanged) applyLanguage();
    frames.maxFps = next.fpsLimit;
    avatar?.setConfig(next);
    if (characterChanged) {
      // A stand-in is only ever for the choice the page started with.
      standIn = null;
      void loadCharacter(next.character);
    } else {
      relayout();
    }
  };

  // One frame: advance and draw the current character. While a 3D character shows, its own
  // renderer draws it and the 2D stage, if started at all, is not drawn.
  const frames = new FrameLoop((elapsedMs) => {
    if (!avatar) return;
    if (firstFrameDrawn) {
      firstFrameDrawn = false;
      return;
    }
    avatar.update(Math.min(elapsedMs / 1000, MAX_STEP));
    avatar.render();
    if (pixiDrawn) stage2d?.render();
  });

  // The character list the first reports wait for, asked for before the first load begins.
  const firstListing = settleWithin(listKnown(), () => new Error("the character list did not come"))
    .catch(() => false)
    .then(() => {
      firstListed = true;
    });

  // The configured character (or its stand-in) starts loading now; the rest of start-up runs while
  // it loads, and a change of the setting meanwhile loads the newest one (applyConfig below).
  standIn = standInFor(settings.character, standIn);
  const firstLoad = loadCharacter(settings.character);

  // The starter rules reach a new installation's settings file. A document that cannot be read
  // is left alone: writing the defaults then could replace the user's rules.
  const seeding = seedStarterRules().catch((error: unknown) => console.error("vask: could not check the stored rules:", error));

  applyLanguage();

  frames.maxFps = settings.fpsLimit;
  frames.start();
  window.addEventListener("resize", relayout);

  // Events, all registered before going on.
  await Promise.all([
    listenEvent<InputEvent | InputEvent[]>(EVENTS.input, (payload) => {
      if (!avatar) return;
      if (Array.isArray(payload)) for (const event of payload) avatar.input(event);
      else if (payload && typeof payload === "object") avatar.input(payload);
    }),
    listenEvent<TrackingFrame>(EVENTS.tracking, (frame) => {
      if (avatar && frame && typeof frame === "object") avatar.track(frame);
    }),
    onConfig(applyConfig),
    listenEvent<unknown>(EVENTS.command, handleCharacterCommand),
    // The design page asks for "reload" as it goes, but a window closed by the window manager may
    // take that request with it.
    listenEvent<unknown>(EVENTS.settingsClosed, () => {
      if (previewShown) void loadCharacter(settings.character);
    }),
  ]);
  // A change saved while the page started, before it listened, would be missed otherwise.
  applyConfig(await getConfig());

  // Window controls in the desktop application, the page's own input in a browser.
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

  // A sign-in or sign-out changes the list of characters, and the keyring's answer at start brings the
  // saved record: the chosen character may load now where a fallback stands in for it.
  await onAccount(() => {
    void refreshCharacterList();
    if (!avatar || showsFallbackFor(settings.character)) void loadCharacter(settings.character);
  });

  await firstLoad;
  await seeding;
  // Listed again: an account change heard before onAccount listened would otherwise be missed.
  await refreshCharacterList();
  document.documentElement.dataset.ready = "1";
}
