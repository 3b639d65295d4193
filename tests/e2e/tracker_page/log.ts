// Reports to the test through the test log.
import { invokeCommand } from "../../../ui/src/bridge";

export const log = (line: string) => invokeCommand("__test_log", { line }).catch(() => undefined);
export const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
