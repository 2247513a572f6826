// The user's Discord apps: how to make one, the list with the default and removal, and adding
// an id once Discord has named it.

import { useRef, useState } from "preact/hooks";

import { focusWhenShown, within } from "../focus";
import { pageText } from "../i18n";
import { Icon } from "../icons";
import { keyOf } from "../keys";
import { openUrl } from "../platform";
import type { Settings } from "../types";
import { AppNameHint, useAppNameLookup } from "./app-name";
import { IconButton } from "./icon-button";
import { useUniqueId } from "./unique-id";

const portal = "https://discord.com/developers/applications";

// The settings without the app, its place as default handed on, and every status and rule that
// named it back on the default.
export function removeApp(settings: Settings, id: string): Settings {
  const apps = settings.apps.filter((app) => app.id !== id);
  return {
    ...settings,
    apps,
    defaultApp: settings.defaultApp === id ? (apps[0]?.id ?? "") : settings.defaultApp,
    statuses: settings.statuses.map((status) => (status.appId === id ? { ...status, appId: "" } : status)),
    rules: settings.rules.map((rule) => (rule.appId === id ? { ...rule, appId: "" } : rule)),
  };
}

export function DiscordAppsEditor({
  settings,
  save,
  compact,
  afterAdd,
}: {
  settings: Settings;
  save: (next: Settings) => void;
  compact?: boolean;
  // Where the focus goes after an app is added; by default back to the emptied field.
  afterAdd?: () => void;
}) {
  const [typed, setTyped] = useState("");
  // Whether the person is done typing the id for now: it left the field, or pressed Enter.
  const [left, setLeft] = useState(false);
  const verdict = useAppNameLookup(typed, left);
  const inputId = useUniqueId();
  const hintId = useUniqueId();
  const input = useRef<HTMLInputElement>(null);
  const defaultId = settings.defaultApp || settings.apps[0]?.id || "";
  const id = typed.trim();
  // A named id that is not in the list yet.
  const canAdd = !!verdict && !verdict.error && !settings.apps.some((app) => app.id === id);

  const add = () => {
    if (!canAdd) return;
    save({
      ...settings,
      apps: [...settings.apps, { id, name: verdict.name }],
      defaultApp: settings.defaultApp ? settings.defaultApp : id,
    });
    setTyped("");
    if (afterAdd) afterAdd();
    else focusWhenShown(() => input.current);
  };

  // The focus goes on to the next app's remove button (the one before for the last app), or to
  // the id field when none is left.
  const remove = (id: string) => {
    const at = settings.apps.findIndex((app) => app.id === id);
    const neighbour = settings.apps[at + 1] ?? settings.apps[at - 1];
    save(removeApp(settings, id));
    focusWhenShown(() => {
      if (within("app", id)) return null;
      return (neighbour ? within("app", neighbour.id, "button") : null) ?? input.current;
    });
  };

  return (
    <div class={compact ? "apps-editor compact" : "apps-editor"}>
      {compact ? null : (
        <p class="lead">
          {pageText(
            "Discord shows “Playing”, then the name of a Discord application you make. It's free and takes a minute, and you choose the name (e.g. “League of Legends”, “Movies & Shows”, “Just vibing”). Make a few and each status can pick one.",
          )}
        </p>
      )}
      <ol class="steps">
        <li>
          {pageText("Open the")}{" "}
          <a
            href={portal}
            onClick={(event) => {
              event.preventDefault();
              void openUrl(portal).catch(() => {});
            }}
          >
            Discord Developer Portal
          </a>{" "}
          {pageText("and press")} <b>New Application</b>. {pageText("Its name is what shows after “Playing”.")}
        </li>
        <li>
          {pageText("Copy the")} <b>Application ID</b> {pageText("from its General Information page and paste it here.")}
        </li>
      </ol>
      {settings.apps.length ? (
        <div class="app-list">
          {settings.apps.map((app) => (
            <div class="app-line" key={app.id} data-app={app.id}>
              <label class="app-choice">
                <input
                  type="radio"
                  name="default-app"
                  checked={app.id === defaultId}
                  onChange={() => save({ ...settings, defaultApp: app.id })}
                />
                <div class="app-name">{app.name || "…"}</div>
              </label>
              <code class="app-id">{app.id}</code>
              {app.id === defaultId ? <div class="badge">{pageText("Default")}</div> : null}
              <IconButton
                icon="trash"
                label={pageText("Remove {name}", { name: app.name || app.id })}
                title={pageText("Remove")}
                onClick={() => remove(app.id)}
              />
            </div>
          ))}
        </div>
      ) : null}
      <label class="field-label" for={inputId}>
        {pageText("Application ID")}
      </label>
      <div class="app-add">
        <input
          id={inputId}
          ref={input}
          type="text"
          inputMode="numeric"
          placeholder={pageText("Application ID (numbers)")}
          aria-describedby={hintId}
          aria-invalid={verdict?.error ? "true" : undefined}
          value={typed}
          onInput={(event) => {
            const digits = event.currentTarget.value.replace(/\D/g, "");
            event.currentTarget.value = digits;
            setTyped(digits);
            setLeft(false);
          }}
          // Once the focus has gone on: what the verdict draws must not come in the middle of
          // the focus's move, where the page would take the focus for lost.
          onBlur={() =>
            window.setTimeout(() => {
              if (document.activeElement !== input.current) setLeft(true);
            })
          }
          onKeyDown={(event) => {
            if (keyOf(event) !== "Enter") return;
            setLeft(true);
            add();
          }}
        />
        <button type="button" class="button primary" disabled={!canAdd} onClick={add}>
          <Icon name="plus" size={16} />
          {pageText("Add")}
        </button>
      </div>
      <AppNameHint id={hintId} verdict={verdict} />
    </div>
  );
}
