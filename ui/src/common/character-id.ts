/** A character's id: a package's manifest id, and how the settings and the pages name a character. */
export const CHARACTER_ID = /^[a-z0-9][a-z0-9.-]{2,63}$/;
