// Head rotation from the face's 4×4 transformation matrix, as the face landmarker delivers it.

export interface HeadPose {
  yaw: number;
  pitch: number;
  roll: number;
}

/** Radians of head yaw, pitch and roll that give a full parameter swing. */
export const HEAD_RANGES = Object.freeze({ yaw: 0.6, pitch: 0.42, roll: 0.45 });

export function headPose(m: ArrayLike<number> | null | undefined): HeadPose {
  if (!m || m.length < 16) return { yaw: 0, pitch: 0, roll: 0 };
  return {
    yaw: -Math.atan2(m[8], m[10]),
    pitch: -Math.atan2(m[9], Math.hypot(m[8], m[10])),
    roll: -Math.atan2(m[4], m[5]),
  };
}
