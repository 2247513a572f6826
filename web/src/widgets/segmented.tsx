// One button per option; the chosen one is marked current.

import type { ComponentChildren } from "preact";

export interface SegmentedOption {
  value: string;
  label: ComponentChildren;
}

export function Segmented({
  value,
  options,
  onChange,
  label,
  disabled,
  small,
  class: extra,
}: {
  value: string;
  options: SegmentedOption[];
  onChange: (value: string) => void;
  label?: string;
  disabled?: boolean;
  small?: boolean;
  class?: string;
}) {
  const classes = ["segmented", small ? "small" : "", extra ?? ""].filter(Boolean).join(" ");
  return (
    <div class={classes} role="group" aria-label={label}>
      {options.map((option) => (
        <button
          type="button"
          key={option.value}
          class={option.value === value ? "segment on" : "segment"}
          aria-current={option.value === value ? "true" : undefined}
          disabled={disabled}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}
