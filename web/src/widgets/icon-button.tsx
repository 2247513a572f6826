// A button that shows only an icon. `label` is the name a screen reader hears; `title`, the
// tooltip, is the label too unless a shorter word serves the eye where the row already says
// which one. `class` is the button's whole class list: "icon-button" unless given.

import type { JSX } from "preact";

import { Icon, type IconName } from "../icons";

type ButtonAttributes = Omit<JSX.ButtonHTMLAttributes<HTMLButtonElement>, "children" | "icon" | "label" | "size" | "title" | "type">;

export function IconButton({
  icon,
  label,
  title = label,
  size = 16,
  class: className = "icon-button",
  ...button
}: ButtonAttributes & { icon: IconName; label: string; title?: string; size?: number }) {
  return (
    <button type="button" class={className} aria-label={label} title={title} {...button}>
      <Icon name={icon} size={size} />
    </button>
  );
}
