// Reading a signal's spectrum in tests.

/** Magnitude of one frequency in a signal (a single Hann-windowed DFT bin). */
export function magnitude(signal: ArrayLike<number>, frequency: number, rate: number): number {
  const w = (2 * Math.PI * frequency) / rate;
  let re = 0;
  let im = 0;
  const n = signal.length;
  for (let i = 0; i < n; i++) {
    const x = signal[i] * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (n - 1)));
    re += x * Math.cos(w * i);
    im -= x * Math.sin(w * i);
  }
  return Math.hypot(re, im);
}
