// Steps of the avatar window's work marked on the page's performance timeline, where a benchmark
// (bench/first_look) reads them as they happen. Each name keeps only its latest mark, so that a long
// session does not pile them up.

export function markStep(name: string): void {
  performance.clearMarks(name);
  performance.mark(name);
}
