// Edits one status: a working copy that is saved 400 ms after the last change (and at once when
// the editor goes away), with a live preview of how Discord shows it.

import type { JSX } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";

import { appNameOf, defaultAppName } from "../app-names";
import { useDelayedSave } from "../delayed-save";
import { fillInKeys, sampleValues } from "../fill-ins";
import { within } from "../focus";
import { pageText } from "../i18n";
import { Icon } from "../icons";
import { keyOf } from "../keys";
import { formatLength, parseLength } from "../time";
import type { Button, Settings, Status } from "../types";
import { AppPicker } from "../widgets/app-picker";
import { Card, Field, FieldInput, Row } from "../widgets/card";
import { DiscordCard, previewActivity } from "../widgets/discord-card";
import { IconButton } from "../widgets/icon-button";
import { Select } from "../widgets/select";
import { Thumb } from "../widgets/thumb";
import { Toggle } from "../widgets/toggle";
import { useUniqueId } from "../widgets/unique-id";

// The name field of the editor of status `id`, once that editor is drawn.
export function statusNameField(id: string): HTMLElement | null {
  return within("editor", id, ".name-input");
}

// The fill-in names of the rules that show this status, each once.
export function fillInsOf(settings: Settings, id: string): string[] {
  const names: string[] = [];
  for (const rule of settings.rules) {
    if (rule.status !== id) continue;
    for (const name of fillInKeys[rule.kind] ?? []) if (!names.includes(name)) names.push(name);
  }
  return names;
}

// Row `row` of the buttons edited. Rows in front of it that do not exist are not made: typing
// into the second row with no first button makes the first. Empty rows after the edited one go.
// Gives the new list and the index at which the edited button now stands.
export function editButton(buttons: Button[], row: number, change: Partial<Button>): [Button[], number] {
  const list = buttons.map((button) => ({ ...button }));
  let index = row;
  if (row < list.length) list[row] = { ...list[row], ...change };
  else {
    index = list.length;
    list.push({ label: "", url: "", ...change });
  }
  return [list.filter((button, at) => at <= index || button.label !== "" || button.url !== ""), index];
}

type TextKey = "title" | "details" | "state" | "largeImage" | "largeText" | "smallImage" | "smallText";

// The name of each field a fill-in can go into, as its label (and the detail that tells the two
// hover texts apart) reads.
function fieldName(key: TextKey): string {
  switch (key) {
    case "title":
      return pageText("Name instead of the app's");
    case "details":
      return pageText("First line");
    case "state":
      return pageText("Second line");
    case "largeImage":
      return pageText("Big picture (https link)");
    case "largeText":
      return `${pageText("Text when hovering it")} ${pageText("(big picture)")}`;
    case "smallImage":
      return pageText("Small picture (https link)");
    case "smallText":
      return `${pageText("Text when hovering it")} ${pageText("(small picture)")}`;
  }
}

// Keys that move the caret inside a text field: the field is then the one the person is in,
// though nothing was typed into it yet.
const caretKeys = ["ArrowLeft", "ArrowRight", "Home", "End"];

export function StatusEditor({
  settings,
  status,
  onChange,
  onDelete,
  onDuplicate,
  onShow,
  fillIns,
}: {
  settings: Settings;
  status: Status;
  onChange: (status: Status) => void;
  onDelete?: () => void;
  // Gets the working copy, after any change still waiting has been sent.
  onDuplicate?: (status: Status) => void;
  onShow?: () => void;
  fillIns: string[];
}) {
  // A change still waiting when the editor goes (another status picked, page left) is sent then.
  const draft = useDelayedSave(status, onChange);
  const work = draft.work;
  const [lastField, setLastField] = useState<TextKey>("details");
  const chipsId = useUniqueId();
  const [lengthText, setLengthText] = useState(status.length > 0 ? formatLength(status.length) : "");
  const buttonInputs = useRef<(HTMLInputElement | null)[][]>([[], []]);
  const moveCaret = useRef<{ row: number; field: number } | null>(null);

  // When an edited button moved up a row, typing goes on in that row.
  useLayoutEffect(() => {
    const target = moveCaret.current;
    if (!target) return;
    moveCaret.current = null;
    const input = buttonInputs.current[target.row]?.[target.field];
    if (!input) return;
    input.focus();
    input.setSelectionRange(input.value.length, input.value.length);
  });

  const set = <K extends keyof Status>(key: K, value: Status[K]) => draft.update({ ...draft.latest(), [key]: value });
  const defaultName = defaultAppName(settings);

  // The fill-ins go into the field the person last wrote in or put the caret in, not the last
  // one Tab passed through on its way to the chips.
  const text = (key: TextKey, placeholder?: string) => ({
    value: work[key],
    placeholder,
    onPointerDown: () => setLastField(key),
    onKeyDown: (event: JSX.TargetedKeyboardEvent<HTMLInputElement>) => {
      if (caretKeys.includes(keyOf(event))) setLastField(key);
    },
    onInput: (event: JSX.TargetedEvent<HTMLInputElement>) => {
      setLastField(key);
      set(key, event.currentTarget.value);
    },
  });

  const picture = (key: "largeImage" | "smallImage", round: boolean) => (
    <div class="picture-input">
      <Thumb src={work[key]} fallback="image" round={round} small />
      <FieldInput type="text" {...text(key, work[key].includes("{") ? undefined : "https://…")} />
    </div>
  );

  const editRow = (row: number, field: 0 | 1, value: string) => {
    const [buttons, index] = editButton(draft.latest().buttons, row, field === 0 ? { label: value } : { url: value });
    if (index !== row) moveCaret.current = { row: index, field };
    draft.update({ ...draft.latest(), buttons });
  };

  const previewValues = Object.fromEntries(fillIns.map((name) => [name, sampleValues[name] ?? ""]));
  const kinds = [
    { value: "playing", label: pageText("Playing") },
    { value: "watching", label: pageText("Watching") },
    { value: "listening", label: pageText("Listening to") },
    { value: "competing", label: pageText("Competing in") },
  ];

  return (
    <div class="status-editor" data-editor={status.id}>
      <div class="editor-preview">
        <h3 class="preview-title">{pageText("Preview")}</h3>
        <DiscordCard activity={previewActivity(work, previewValues)} app={appNameOf(settings, work.appId, defaultName)} />
      </div>
      <div class="editor-form">
        <Card>
          <div class="editor-head">
            <input
              class="name-input"
              type="text"
              aria-label={pageText("Name")}
              placeholder={pageText("Name")}
              value={work.name}
              onInput={(event) => set("name", event.currentTarget.value)}
            />
            {onShow ? (
              <button type="button" class="button small" title={pageText("Show this now")} onClick={onShow}>
                <Icon name="play" size={14} />
                {pageText("Show now")}
              </button>
            ) : null}
            {onDuplicate ? (
              <IconButton
                icon="copy"
                label={pageText("Duplicate")}
                onClick={() => {
                  draft.flush();
                  onDuplicate(draft.latest());
                }}
              />
            ) : null}
            {onDelete ? (
              <IconButton icon="trash" class="icon-button danger" label={pageText("Delete")} onClick={onDelete} />
            ) : null}
          </div>
          <div class="grid2">
            <Field label={pageText("Type")}>
              <Select value={work.kind} options={kinds} onChange={(kind) => set("kind", kind)} />
            </Field>
            <Field label={pageText("Shows as Discord app")}>
              <AppPicker
                settings={settings}
                value={work.appId}
                inherit={pageText("Default ({name})", { name: defaultName })}
                onChange={(appId) => set("appId", appId)}
              />
            </Field>
            <Field
              label={pageText("Name instead of the app's")}
              hint={pageText("e.g. “Netflix” → Watching Netflix. Discord may still use the app's name in places.")}
              wide
            >
              <input type="text" {...text("title", defaultName)} />
            </Field>
            <Field label={pageText("First line")} wide>
              <input type="text" {...text("details", pageText("What you're doing"))} />
            </Field>
            <Field label={pageText("Second line")} wide>
              <input type="text" {...text("state", pageText("More about it"))} />
            </Field>
            <Field label={pageText("Big picture (https link)")}>{picture("largeImage", false)}</Field>
            <Field label={pageText("Text when hovering it")} detail={pageText("(big picture)")}>
              <input type="text" {...text("largeText")} />
            </Field>
            <Field label={pageText("Small picture (https link)")}>{picture("smallImage", true)}</Field>
            <Field label={pageText("Text when hovering it")} detail={pageText("(small picture)")}>
              <input type="text" {...text("smallText")} />
            </Field>
          </div>
          {fillIns.length ? (
            <div class="fill-ins">
              <div class="hint" id={chipsId}>
                {pageText("Fill-ins (press one to add it to “{field}”, the field you last wrote in):", { field: fieldName(lastField) })}
              </div>
              <div class="chips" role="group" aria-labelledby={chipsId}>
                {fillIns.map((name) => (
                  <button
                    type="button"
                    class="chip"
                    key={name}
                    aria-label={pageText("Add {fillIn} to “{field}”", { fillIn: `{${name}}`, field: fieldName(lastField) })}
                    onMouseDown={(event) => event.preventDefault()}
                    onClick={() => set(lastField, `${draft.latest()[lastField]}{${name}}`)}
                  >
                    {`{${name}}`}
                  </button>
                ))}
              </div>
              <div class="hint">
                {pageText("Use")} <code>{"{a|b}"}</code> {pageText("for “a, or b if a is empty”.")}
              </div>
            </div>
          ) : null}
        </Card>
        <Card title={pageText("Buttons (up to 2)")}>
          {[0, 1].map((row) => (
            <div class="grid2 button-row" key={row}>
              <Field label={pageText("Button {n} text", { n: row + 1 })}>
                <input
                  type="text"
                  maxLength={32}
                  ref={(element) => {
                    buttonInputs.current[row][0] = element;
                  }}
                  placeholder={pageText("Watch with me")}
                  value={work.buttons[row]?.label ?? ""}
                  onInput={(event) => editRow(row, 0, event.currentTarget.value)}
                />
              </Field>
              <Field label={pageText("Link (https)")} detail={pageText("(button {n})", { n: row + 1 })}>
                <input
                  type="text"
                  ref={(element) => {
                    buttonInputs.current[row][1] = element;
                  }}
                  placeholder="https://…"
                  value={work.buttons[row]?.url ?? ""}
                  onInput={(event) => editRow(row, 1, event.currentTarget.value)}
                />
              </Field>
            </div>
          ))}
          <p class="hint">{pageText("Discord doesn't show your own buttons to you — friends see them.")}</p>
        </Card>
        <Card title={pageText("Timer")}>
          <Row title={pageText("Show a timer")} hint={pageText("“12:04 elapsed”, or a progress bar if you give it a length.")}>
            <Toggle on={work.timer} label={pageText("Show a timer")} onChange={(on) => set("timer", on)} />
          </Row>
          {work.timer ? (
            <Field
              label={pageText("Length (optional)")}
              hint={pageText("e.g. {a} or {b} — a progress bar that starts over when full. Empty: just the time.", { a: "24:00", b: "2h 10min" })}
            >
              <input
                type="text"
                placeholder="—"
                value={lengthText}
                onInput={(event) => {
                  const typed = event.currentTarget.value;
                  setLengthText(typed);
                  const seconds = parseLength(typed);
                  if (seconds !== null) set("length", seconds);
                }}
              />
            </Field>
          ) : null}
        </Card>
      </div>
    </div>
  );
}
