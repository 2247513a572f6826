// Edits one rule of the follow list: a working copy sent 400 ms after the last change (and at
// once when the editor goes away), the fields of its kind, a live preview of a site rule's cut
// tab title, the status it shows and, below, that status's own editor.

import type { JSX } from "preact";
import { useLayoutEffect, useState } from "preact/hooks";

import { defaultAppName } from "../app-names";
import { backend } from "../backend";
import { useDelayedSave } from "../delayed-save";
import { fillInKeys } from "../fill-ins";
import { selectWhenShown } from "../focus";
import { pageText } from "../i18n";
import { Icon } from "../icons";
import { useNewestSettings } from "../newest-settings";
import { kindLabel, parseExes } from "../rules";
import { duplicateStatus, statusForRule } from "../statuses";
import type { PageProps, Rule, Settings, Status } from "../types";
import { AppPicker } from "../widgets/app-picker";
import { Card, Field } from "../widgets/card";
import { Select } from "../widgets/select";
import { StatusPicker } from "../widgets/status-picker";
import { StatusEditor, statusNameField } from "./status-editor";

export const previewDelay = 300;

// The settings with `edited` in place of the stored rule of the same id. The editor does not
// edit the on switch, which the list's row may have flipped since the editor opened: the stored
// one is kept.
export function withRule(settings: Settings, edited: Rule): Settings {
  return {
    ...settings,
    rules: settings.rules.map((rule) => (rule.id === edited.id ? { ...edited, on: rule.on } : rule)),
  };
}

// What the preview line says for a site_title answer: nothing before the first answer.
export function previewLine(answer: { text: string | null } | null): string {
  if (!answer) return "";
  if (answer.text === null) return pageText("No open tab matches right now.");
  if (answer.text === "") return pageText("Right now: the home page.");
  return pageText("Right now {title} is “{text}”.", { text: answer.text });
}

// The cut title of the first open tab that matches, asked 300 ms after the last change of the
// match or cut texts. An answer is shown only while the texts it was asked for are still the
// latest (a slow reply overtaken by a newer request, or one for a text edited since, is
// dropped), and a failed one leaves the line as it was. A layout effect, so the old request is
// given up in the same turn that draws the edit, before any reply can come in between.
function useSiteTitle(active: boolean, matches: string, strip: string): string {
  const [answer, setAnswer] = useState<{ text: string | null } | null>(null);
  useLayoutEffect(() => {
    if (!active) return;
    let live = true;
    const timer = window.setTimeout(() => {
      backend.siteTitle(matches, strip).then(
        (text) => live && setAnswer({ text: typeof text === "string" ? text : null }),
        () => {},
      );
    }, previewDelay);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [active, matches, strip]);
  return previewLine(answer);
}

function LinkButton({ onClick, children }: { onClick: () => void; children: string }) {
  return (
    <button type="button" class="link" onClick={onClick}>
      {children}
    </button>
  );
}

export function RuleEditor({
  settings,
  rule,
  onChange,
  onDelete,
  save,
  go,
}: {
  settings: Settings;
  rule: Rule;
  onChange: (rule: Rule) => void;
  onDelete: () => void;
  save: PageProps["save"];
  go: PageProps["go"];
}) {
  // An edit still waiting when the editor closes or the page is left is sent then. Saves that
  // carry the working copy themselves settle it: nothing is left to send.
  const draft = useDelayedSave(rule, onChange);
  const work = draft.work;
  const [programs, setPrograms] = useState(rule.exes.join(", "));
  const [statusOpen, setStatusOpen] = useState(false);
  const newest = useNewestSettings(settings, save);

  const set = <K extends keyof Rule>(key: K, value: Rule[K]) => draft.update({ ...draft.latest(), [key]: value });
  const text = (key: "name" | "matches" | "strip", placeholder?: string) => ({
    value: work[key],
    placeholder,
    onInput: (event: JSX.TargetedEvent<HTMLInputElement>) => set(key, event.currentTarget.value),
  });

  const preview = useSiteTitle(work.kind === "site", work.matches, work.strip);
  const linked = settings.statuses.find((status) => status.id === work.status);
  const isLeague = work.kind === "league";

  const makeStatus = () => {
    const status = statusForRule(work.kind, work.name || kindLabel(work.kind));
    const next = { ...draft.latest(), status: status.id };
    draft.settle(next);
    const stored = newest.settings();
    void newest.save(withRule({ ...stored, statuses: [status, ...stored.statuses] }, next));
    setStatusOpen(true);
    selectWhenShown(() => statusNameField(status.id));
  };

  const statusChanged = (edited: Status) => {
    const stored = newest.settings();
    if (!stored.statuses.some((status) => status.id === edited.id)) return;
    const next = draft.latest();
    draft.settle(next);
    void newest.save(
      withRule({ ...stored, statuses: stored.statuses.map((status) => (status.id === edited.id ? edited : status)) }, next),
    );
  };

  // `status` is the editor's working copy: what was just typed goes into the copy too.
  const statusDuplicated = (status: Status) => {
    const [withCopy, copy] = duplicateStatus(newest.settings(), status);
    const next = { ...draft.latest(), status: copy.id };
    draft.settle(next);
    void newest.save(withRule(withCopy, next));
    selectWhenShown(() => statusNameField(copy.id));
  };

  const homeName = work.name || pageText("the site");

  return (
    <div class="rule-editor">
      <Card>
        <div class="grid2 first">
          <Field label={pageText("Name")}>
            <input type="text" data-focus="name" {...text("name", kindLabel(work.kind))} />
          </Field>
          <Field
            label={pageText("Shows as Discord app")}
            hint={isLeague ? pageText("League's own app is used unless you pick one.") : undefined}
          >
            <AppPicker
              settings={settings}
              value={work.appId}
              inherit={pageText("Default ({name})", { name: defaultAppName(settings) })}
              onChange={(appId) => set("appId", appId)}
            />
          </Field>
          {work.kind === "app" ? (
            <>
              <Field
                label={pageText("Programs")}
                hint={pageText("Comma-separated, as in Task Manager's Details tab (e.g. {example})", {
                  example: "valorant-win64-shipping.exe",
                })}
                wide
              >
                <input
                  type="text"
                  value={programs}
                  onInput={(event) => {
                    const typed = event.currentTarget.value;
                    setPrograms(typed);
                    set("exes", parseExes(typed));
                  }}
                />
              </Field>
              <Field
                label={pageText("Only when a window's title has (optional)")}
                hint={pageText("For programs many apps share, like {exe} for {game}.", { exe: "javaw.exe", game: "Minecraft" })}
                wide
              >
                <input type="text" {...text("matches")} />
              </Field>
            </>
          ) : null}
          {work.kind === "site" ? (
            <>
              <Field
                label={pageText("When a tab's title has")}
                hint={pageText("Read from the browser window's title (tab in front). Private windows are skipped.")}
                wide
              >
                <input type="text" {...text("matches", "YouTube")} />
              </Field>
              <Field
                label={pageText("Cut out of {title}")}
                hint={pageText("Comma-separated bits to remove, e.g. “{a}” or “{b}”.", { a: "Watch ", b: " | Official Site" })}
                wide
              >
                <input type="text" {...text("strip")} />
              </Field>
              <Field label={pageText("On the site's home page (no {title})")}>
                <Select
                  value={work.home || "site"}
                  options={[
                    { value: "site", label: pageText("Show just “On {name}”", { name: homeName }) },
                    { value: "same", label: pageText("Show the status anyway") },
                    { value: "skip", label: pageText("Skip to the next on the list") },
                  ]}
                  onChange={(home) => set("home", home)}
                />
              </Field>
              <Field label={pageText("Timer")}>
                <Select
                  value={work.timerPerPage ? "page" : "site"}
                  options={[
                    { value: "page", label: pageText("Restarts on each page"), hint: pageText("Time on this video") },
                    { value: "site", label: pageText("Time on the site") },
                  ]}
                  onChange={(timer) => set("timerPerPage", timer === "page")}
                />
              </Field>
              <div class="site-preview wide" role="status">
                {preview}
              </div>
            </>
          ) : null}
          {work.kind === "media" ? (
            <Field
              label={pageText("Playing in (optional)")}
              hint={pageText("Part of the app's name, e.g. {examples}. Empty: anything playing.", { examples: "VLC, mpv, Spotify" })}
              wide
            >
              <input type="text" {...text("matches")} />
            </Field>
          ) : null}
          {isLeague ? (
            <p class="rule-note wide">
              {pageText("The League lines, rank, KDA and buttons are set on the")}{" "}
              <LinkButton onClick={() => go("league")}>{pageText("League page")}</LinkButton>
              {pageText(". Link a status below only to replace them completely.")}
            </p>
          ) : null}
          {work.kind === "movie" || work.kind === "trakt" ? (
            <p class="rule-note wide">
              {pageText(work.kind === "movie" ? "Start something" : "Connect Trakt")} {pageText("on the")}{" "}
              <LinkButton onClick={() => go("movies")}>{pageText("Movies & shows page")}</LinkButton>
              {pageText(". Without a status it shows the title, episode, poster and a progress bar.")}
            </p>
          ) : null}
          <Field label={pageText("Status it shows")} wide>
            <StatusPicker
              settings={settings}
              value={work.status}
              none={isLeague ? pageText("League's own (League page)") : pageText("Automatic")}
              onChange={(id) => set("status", id)}
            />
          </Field>
        </div>
        <div class="rule-editor-buttons">
          {linked ? (
            <button type="button" class="button small" aria-expanded={statusOpen ? "true" : "false"} onClick={() => setStatusOpen(!statusOpen)}>
              <Icon name="edit" size={14} />
              {pageText(statusOpen ? "Close status" : "Edit this status")}
            </button>
          ) : null}
          <button type="button" class="button small" onClick={makeStatus}>
            <Icon name="plus" size={14} />
            {pageText("Make a new status for it")}
          </button>
          <button type="button" class="button small danger-outline" onClick={onDelete}>
            <Icon name="trash" size={14} />
            {pageText("Remove from list")}
          </button>
        </div>
      </Card>
      {statusOpen && linked ? (
        <StatusEditor
          key={linked.id}
          settings={settings}
          status={linked}
          fillIns={fillInKeys[work.kind] ?? []}
          onChange={statusChanged}
          onDuplicate={statusDuplicated}
        />
      ) : null}
    </div>
  );
}
