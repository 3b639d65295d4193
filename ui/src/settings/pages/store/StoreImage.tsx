import { useEffect, useRef } from "react";
import { invokeCommand } from "../../../bridge";
import { storePictures } from "./picture-queue";

export interface StoreImageProps {
  id: string;
  /** A gallery picture; absent for the preview picture. */
  index?: number;
  className?: string;
}

// A catalogue picture, fetched from the back end (a few pictures at a time) and shown as the span's
// background. A picture that fails stays empty; one no longer shown before its turn is never asked
// for, and an answer for an id or index no longer shown is dropped.
export function StoreImage({ id, index, className = "thumb" }: StoreImageProps) {
  const span = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    const element = span.current;
    if (!element) return;
    element.style.backgroundImage = "";
    let current = true;
    let url: string | null = null;
    const ticket = storePictures.take(() =>
      index === undefined ? invokeCommand<ArrayBuffer>("store_preview", { id }) : invokeCommand<ArrayBuffer>("store_gallery", { id, index }),
    );
    ticket.result
      .then((bytes) => {
        if (!current || !(bytes instanceof ArrayBuffer)) return;
        url = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
        element.style.backgroundImage = `url(${url})`;
      })
      .catch(() => {});
    return () => {
      current = false;
      ticket.cancel();
      if (url) URL.revokeObjectURL(url);
    };
  }, [id, index]);
  return <span ref={span} className={className} />;
}
