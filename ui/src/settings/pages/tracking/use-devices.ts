// What the Face and voice page follows while it is shown: the tracker's status and the devices.

import { useCallback, useEffect, useRef, useState } from "react";
import { EVENTS, listenEvent } from "../../../bridge";
import type { TrackerStatus } from "../../../tracker";
import { NO_DEVICES, type PageDevices } from "./devices";
import { findDevices, type DeviceAccess } from "./find-devices";
import { readStatus } from "./tracker-status";

/** The last status the tracker sent; null until one arrives. */
export function useTrackerStatus(): TrackerStatus | null {
  const [status, setStatus] = useState<TrackerStatus | null>(null);
  useEffect(() => {
    const stop = listenEvent(EVENTS.trackerStatus, (payload) => {
      const read = readStatus(payload);
      if (read) setStatus(read);
    });
    return () => {
      stop.then((unlisten) => unlisten()).catch(() => {});
    };
  }, []);
  return status;
}

export interface DeviceSearch {
  local: PageDevices;
  checking: boolean;
  /** Looks again; asking opens the devices for a moment so that their names show. */
  find(ask: boolean): void;
}

function mediaDevices(): (MediaDevices & DeviceAccess) | undefined {
  return typeof navigator === "undefined" ? undefined : navigator.mediaDevices;
}

/** Looks at the devices when shown and on every plug or unplug; the latest look wins. */
export function useDeviceSearch(outputChoice: boolean): DeviceSearch {
  const [local, setLocal] = useState<PageDevices>(NO_DEVICES);
  const [checking, setChecking] = useState(false);
  const latest = useRef(0);
  const shown = useRef(true);

  const find = useCallback(
    (ask: boolean) => {
      const media = mediaDevices();
      if (!media) return;
      const run = ++latest.current;
      setChecking(true);
      void findDevices(media, ask, outputChoice).then((found) => {
        if (!shown.current || run !== latest.current) return;
        setLocal(found);
        setChecking(false);
      });
    },
    [outputChoice],
  );

  useEffect(() => {
    shown.current = true;
    find(false);
    const media = mediaDevices();
    const changed = () => find(false);
    media?.addEventListener("devicechange", changed);
    return () => {
      shown.current = false;
      media?.removeEventListener("devicechange", changed);
    };
  }, [find]);

  return { local, checking, find };
}
