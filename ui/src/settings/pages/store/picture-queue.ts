// The catalogue pictures of the pages, asked for a few at a time. Each one waits on the maker's
// service, so a shelf of them asked for at once would take every place the back end keeps for the
// network. A picture whose element went away before its turn is never asked for.

/** How many pictures are being fetched at once. */
export const PICTURES_AT_ONCE = 3;

export interface PictureTicket<T> {
  /** Settles as the fetch does; never settles when the ticket was cancelled before its turn. */
  result: Promise<T>;
  /** Gives up the ticket; a fetch already started runs to its end and is simply not waited for. */
  cancel(): void;
}

export interface PictureQueue {
  take<T>(fetch: () => Promise<T>): PictureTicket<T>;
}

export function pictureQueue(limit = PICTURES_AT_ONCE): PictureQueue {
  let running = 0;
  const waiting: (() => void)[] = [];
  const startNext = () => {
    while (running < limit && waiting.length > 0) waiting.shift()!();
  };
  return {
    take<T>(fetch: () => Promise<T>): PictureTicket<T> {
      let start: () => void = () => {};
      const result = new Promise<T>((resolve, reject) => {
        start = () => {
          running++;
          // A fetch that throws at once frees its place like one that fails later.
          new Promise<T>((fetched) => fetched(fetch()))
            .then(resolve, reject)
            .then(() => {
              running--;
              startNext();
            });
        };
      });
      waiting.push(start);
      startNext();
      return {
        result,
        cancel() {
          const at = waiting.indexOf(start);
          if (at >= 0) waiting.splice(at, 1);
        },
      };
    },
  };
}

/** The one queue of the settings page: the store and the character page share it. */
export const storePictures = pictureQueue();
