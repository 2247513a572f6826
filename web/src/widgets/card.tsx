// Layout pieces every page uses: titled cards, labelled fields, title-and-control rows and the
// empty state.

import { cloneElement, createContext, isValidElement, type ComponentChildren, type JSX } from "preact";
import { useContext } from "preact/hooks";

import { Icon, type IconName } from "../icons";
import { useUniqueId } from "./unique-id";

export function Card({
  title,
  actions,
  children,
  class: extra,
  id,
  onKeyDown,
}: {
  title?: string;
  actions?: ComponentChildren;
  children?: ComponentChildren;
  class?: string;
  id?: string;
  onKeyDown?: (event: KeyboardEvent) => void;
}) {
  return (
    <section class={extra ? `card ${extra}` : "card"} id={id} onKeyDown={onKeyDown}>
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

// The ids of the field a control stands in: its label names the control, and its hint
// describes it. Controls that are no plain input (the picker) take them from here.
export interface FieldIds {
  labelId: string;
  controlId: string;
  hintId?: string;
}

const FieldContext = createContext<FieldIds | null>(null);

export function useField(): FieldIds | null {
  return useContext(FieldContext);
}

// An input that takes the id and description of the field it stands in, for an input that is
// not the field's whole control (one beside a thumbnail).
export function FieldInput(props: JSX.InputHTMLAttributes<HTMLInputElement>) {
  const field = useField();
  return <input id={field?.controlId} aria-describedby={field?.hintId} {...props} />;
}

// A label above its control and a hint below. The label stands beside the control, not around
// it, so the control's name is the label alone (a label around an input would add its value);
// `detail` is added to the name only, where two fields share a label.
export function Field({
  label,
  detail,
  hint,
  wide,
  children,
}: {
  label: string;
  detail?: string;
  hint?: ComponentChildren;
  wide?: boolean;
  children: ComponentChildren;
}) {
  const labelId = useUniqueId();
  const controlId = useUniqueId();
  const hintId = useUniqueId();
  const ids: FieldIds = { labelId, controlId, hintId: hint ? hintId : undefined };
  const control =
    isValidElement(children) && (children.type === "input" || children.type === "textarea")
      ? cloneElement(children, { id: controlId, "aria-describedby": ids.hintId })
      : children;
  return (
    <div class={wide ? "field wide" : "field"}>
      <label class="field-label" id={labelId} for={controlId}>
        {label}
        {detail ? <span class="visually-hidden"> {detail}</span> : null}
      </label>
      <div class="field-control">
        <FieldContext.Provider value={ids}>{control}</FieldContext.Provider>
      </div>
      <Hint id={hintId}>{hint}</Hint>
    </div>
  );
}

// The muted line under a field or a row's title, which describes its control; nothing without
// a hint.
function Hint({ id, children }: { id: string; children?: ComponentChildren }) {
  return children ? (
    <div class="hint" id={id}>
      {children}
    </div>
  ) : null;
}

// The id of the hint of the row a control stands in, which describes the control (a switch).
const RowHintContext = createContext<string | undefined>(undefined);

export function useRowHint(): string | undefined {
  return useContext(RowHintContext);
}

export function Row({ title, hint, children }: { title: string; hint?: ComponentChildren; children?: ComponentChildren }) {
  const hintId = useUniqueId();
  return (
    <div class="row">
      <div class="row-text">
        <div class="row-title">{title}</div>
        <Hint id={hintId}>{hint}</Hint>
      </div>
      <div class="row-control">
        <RowHintContext.Provider value={hint ? hintId : undefined}>{children}</RowHintContext.Provider>
      </div>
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
