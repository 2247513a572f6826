// A title's poster at a 2:3 ratio, or a clapperboard in its place when there is no usable
// address or the picture fails to load.

import { useState } from "preact/hooks";

import { Icon } from "../icons";
import { usablePicture } from "./thumb";

export function Poster({ src, class: extra }: { src: string; class?: string }) {
  const [failed, setFailed] = useState<string | null>(null);
  const classes = extra ? `poster ${extra}` : "poster";
  if (!usablePicture(src) || failed === src) {
    return (
      <div class={`${classes} fallback`}>
        <Icon name="movies" size={28} />
      </div>
    );
  }
  return (
    <div class={classes}>
      <img src={src} alt="" loading="lazy" referrerpolicy="no-referrer" onError={() => setFailed(src)} />
    </div>
  );
}
