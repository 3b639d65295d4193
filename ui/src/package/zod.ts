// zod as the pages use it. Their content-security policy forbids eval, so zod must never compile
// validators at run time; it decides that when a schema is made, so every schema module imports zod
// from here.
import { z } from "zod";

z.config({ jitless: true });

export { z };
