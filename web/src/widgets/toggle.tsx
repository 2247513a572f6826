// A switch: a click asks for the opposite value.

export function Toggle({ on, onChange, label }: { on: boolean; onChange: (on: boolean) => void; label: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on ? "true" : "false"}
      aria-label={label}
      class={on ? "toggle on" : "toggle"}
      onClick={() => onChange(!on)}
    >
      <div class="toggle-knob" />
    </button>
  );
}
