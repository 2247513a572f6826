// Layout pieces every page uses: titled cards, labelled fields, title-and-control rows and the
// empty state.

import { createContext, type ComponentChildren } from "preact";
import { useContext, useId } from "preact/hooks";

import { Icon, type IconName } from "../icons";

export function Card({
  title,
  actions,
  children,
  class: extra,
  id,
}: {
  title?: string;
  actions?: ComponentChildren;
  children?: ComponentChildren;
  class?: string;
  id?: string;
}) {
  return (
    <section class={extra ? `card ${extra}` : "card"} id={id}>
      {title || actions ? (
        <div class="card-head">
          {title ? <h2 class="card-title">{title}</h2> : <div />}
          {actions ? <div class="card-actions">{actions}</div> : null}
        </div>
      ) : null}
      {children}
    </section>
  );
}

// The id of the label of the field a control stands in, so controls that are no form fields
// (the picker's button) can name themselves by it.
const FieldLabel = createContext<string | null>(null);

export function useFieldLabel(): string | null {
  return useContext(FieldLabel);
}

export function Field({
  label,
  hint,
  wide,
  children,
}: {
  label: string;
  hint?: ComponentChildren;
  wide?: boolean;
  children: ComponentChildren;
}) {
  const id = useId();
  return (
    <div class={wide ? "field wide" : "field"}>
      <label class="field-label-wrap">
        <div class="field-label" id={id}>
          {label}
        </div>
        <FieldLabel.Provider value={id}>{children}</FieldLabel.Provider>
      </label>
      {hint ? <div class="hint">{hint}</div> : null}
    </div>
  );
}

export function Row({ title, hint, children }: { title: string; hint?: ComponentChildren; children?: ComponentChildren }) {
  return (
    <div class="row">
      <div class="row-text">
        <div class="row-title">{title}</div>
        {hint ? <div class="hint">{hint}</div> : null}
      </div>
      <div class="row-control">{children}</div>
    </div>
  );
}

export function EmptyState({ icon, text }: { icon: IconName; text: string }) {
  return (
    <div class="empty">
      <Icon name={icon} size={28} />
      <p>{text}</p>
    </div>
  );
}
