// One of a few choices, side by side: a radio group. Tab stops at the chosen option only (the
// first when none is chosen), and the arrow keys, Home and End choose another at once.

import type { ComponentChildren, JSX } from "preact";
import { useRef } from "preact/hooks";

import { keyOf, radioStep } from "../keys";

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
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const classes = ["segmented", small ? "small" : "", extra ?? ""].filter(Boolean).join(" ");
  const chosen = options.findIndex((option) => option.value === value);
  const stop = Math.max(0, chosen);

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLButtonElement>, index: number) => {
    const next = radioStep(keyOf(event), index, options.length);
    if (next < 0) return;
    event.preventDefault();
    buttons.current[next]?.focus();
    if (next !== chosen) onChange(options[next].value);
  };

  return (
    <div class={classes} role="radiogroup" aria-label={label}>
      {options.map((option, index) => (
        <button
          type="button"
          key={option.value}
          ref={(element) => {
            buttons.current[index] = element;
          }}
          role="radio"
          class={index === chosen ? "segment on" : "segment"}
          aria-checked={index === chosen ? "true" : "false"}
          tabIndex={index === stop ? 0 : -1}
          disabled={disabled}
          onClick={() => onChange(option.value)}
          onKeyDown={(event) => onKeyDown(event, index)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}
