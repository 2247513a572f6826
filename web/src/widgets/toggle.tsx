// A switch: a click asks for the opposite value. In a row with a hint, the hint describes it.

import { useRowHint } from "./card";

export function Toggle({ on, onChange, label }: { on: boolean; onChange: (on: boolean) => void; label: string }) {
  const hint = useRowHint();
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on ? "true" : "false"}
      aria-label={label}
      aria-describedby={hint}
      class={on ? "toggle on" : "toggle"}
      onClick={() => onChange(!on)}
    >
      <div class="toggle-knob" />
    </button>
  );
}
