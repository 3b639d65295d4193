/** A section's message: it stays until the section's next action. Its text is already translated. */
export interface Message {
  kind: "ok" | "bad";
  text: string;
}
