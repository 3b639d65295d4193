// The page bridge: the one module through which pages reach the back end.
export { EVENTS, type EventKey, type EventName } from "./events";
export {
  isDesktop,
  invokeCommand,
  invokeWithHeaders,
  listenEvent,
  emitEvent,
  getConfig,
  setConfig,
  onConfig,
  seedStarterRules,
  getAccount,
  onAccount,
  type AccountInfo,
} from "./core";
export { listCharacters, readCharacter, importCharacter, removeCharacter, loadCharacterIndex, type CharacterEntry, type CharacterIndexItem } from "./characters";
export {
  normalizeConfig,
  DEFAULT_CONFIG,
  DEFAULT_TRACKING,
  DEFAULT_LIVE,
  DEFAULT_SPEECH,
  VOICE_PRESETS,
  STARTER_RULES,
  MAX_RULES,
  MAX_RULE_ACTIONS,
  type Config,
  type TrackingSettings,
  type LiveSettings,
  type SpeechSettings,
  type Look,
  type Rule,
  type RuleTrigger,
  type RuleAction,
  type Audience,
  type VoicePreset,
  type LanguageSetting,
} from "./config";
export type { VelloraIpc, IpcEventRecord } from "./ipc";
