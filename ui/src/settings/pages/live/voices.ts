// The speech voices menu and the check for a voice in the interface language.

/** What the page reads of a speech-synthesis voice. */
export interface VoiceInfo {
  voiceURI: string;
  name: string;
  lang: string;
}

export interface VoiceOption {
  value: string;
  label: string;
}

/**
 * "Automatic" first, then every voice once, by its URI. A voice without a URI (every voice of some
 * speech engines) cannot be stored apart from "Automatic", so it is not offered.
 */
export function voiceOptions(voices: readonly VoiceInfo[]): VoiceOption[] {
  const options: VoiceOption[] = [{ value: "", label: "Automatic" }];
  const seen = new Set([""]);
  for (const voice of voices) {
    if (seen.has(voice.voiceURI)) continue;
    seen.add(voice.voiceURI);
    options.push({ value: voice.voiceURI, label: `${voice.name} (${voice.lang})` });
  }
  return options;
}

/** True when the system has voices and none speaks the language (compared by prefix, any case). */
export function lacksLanguage(voices: readonly VoiceInfo[], language: string): boolean {
  const code = language.toLowerCase();
  return voices.length > 0 && !voices.some((voice) => voice.lang.toLowerCase().startsWith(code));
}
