// A web picture, or an icon in its place when there is no usable address or it fails to load.

import { useState } from "preact/hooks";

import { Icon, type IconName } from "../icons";

// Only secure addresses that hold no fill-in group are worth loading.
export function usablePicture(src: string | undefined): boolean {
  return !!src && src.startsWith("https://") && !src.includes("{");
}

// Whether the picture at `src` failed to load, and the handler that notes it. A new address is
// tried afresh.
export function useFailedPicture(src: string): [boolean, () => void] {
  const [failed, setFailed] = useState<string | null>(null);
  return [failed === src, () => setFailed(src)];
}

// The picture in a box of `classes`, or `icon` in the same box marked "fallback".
export function PictureBox({ src, classes, icon, iconSize }: { src: string; classes: string; icon: IconName; iconSize: number }) {
  const [failed, fail] = useFailedPicture(src);
  if (!usablePicture(src) || failed) {
    return (
      <div class={`${classes} fallback`}>
        <Icon name={icon} size={iconSize} />
      </div>
    );
  }
  return (
    <div class={classes}>
      <img src={src} alt="" loading="lazy" referrerpolicy="no-referrer" onError={fail} />
    </div>
  );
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
  const classes = ["thumb", round ? "round" : "", small ? "small" : ""].filter(Boolean).join(" ");
  return <PictureBox src={src} classes={classes} icon={fallback} iconSize={small ? 14 : 18} />;
}
