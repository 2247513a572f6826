// A web picture, or an icon in its place when there is no usable address or it fails to load.

import { useState } from "preact/hooks";

import { Icon, type IconName } from "../icons";

// Only secure addresses that hold no fill-in group are worth loading.
export function usablePicture(src: string | undefined): boolean {
  return !!src && src.startsWith("https://") && !src.includes("{");
}

export function Thumb({
  src,
  fallback,
  round,
  small,
}: {
  src: string;
  fallback: IconName;
  round?: boolean;
  small?: boolean;
}) {
  const [failed, setFailed] = useState<string | null>(null);
  const classes = ["thumb", round ? "round" : "", small ? "small" : ""].filter(Boolean).join(" ");
  if (!usablePicture(src) || failed === src) {
    return (
      <div class={`${classes} fallback`}>
        <Icon name={fallback} size={small ? 14 : 18} />
      </div>
    );
  }
  return (
    <div class={classes}>
      <img src={src} alt="" loading="lazy" referrerpolicy="no-referrer" onError={() => setFailed(src)} />
    </div>
  );
}
