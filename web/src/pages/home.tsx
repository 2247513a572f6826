// Home: what Discord shows now and why, what to show (follow, one status, off), pauses, and
// the user's statuses one click away.

import { useState } from "preact/hooks";

import { appNameOf, defaultAppName } from "../app-names";
import { backend } from "../backend";
import { focusWhenShown, within } from "../focus";
import { pageText } from "../i18n";
import { Icon } from "../icons";
import { duplicateStatus, isReady, removeStatus } from "../statuses";
import { nowSeconds, timeOfDay } from "../time";
import type { PageProps, Settings, Status } from "../types";
import { Card, Field } from "../widgets/card";
import { useContextMenu } from "../widgets/context-menu";
import { DiscordAppsEditor } from "../widgets/discord-apps-editor";
import { activityWords, DiscordCard, previewActivity } from "../widgets/discord-card";
import { Segmented } from "../widgets/segmented";
import { StatusPicker } from "../widgets/status-picker";
import { useUniqueId } from "../widgets/unique-id";

const pauses = [30, 60, 180];

// What a pause button says to a screen reader: the verb and the whole unit.
function pauseName(minutes: number): string {
  if (minutes < 60) return pageText("Pause for {n} minutes", { n: minutes });
  return minutes === 60 ? pageText("Pause for 1 hour") : pageText("Pause for {n} hours", { n: minutes / 60 });
}

// The tile of status `id` on Home, or Home's "New status" when there is none.
function tileOrNew(id: string | undefined): HTMLElement | null {
  return (id ? within("tile", id) : null) ?? document.querySelector<HTMLElement>('.home [data-focus="new-status"]');
}

function StatusTile({
  settings,
  status,
  neighbour,
  save,
  go,
}: {
  settings: Settings;
  status: Status;
  // the tile the focus goes to when this one is deleted
  neighbour?: string;
  save: PageProps["save"];
  go: PageProps["go"];
}) {
  const menu = useContextMenu();
  const on = settings.mode === "custom" && settings.status === status.id;
  const show = () => void save({ ...settings, mode: "custom", status: status.id });
  const describedBy = useUniqueId();
  const activity = previewActivity(status, {});
  const app = appNameOf(settings, status.appId, defaultAppName(settings));
  const name = status.name || pageText("Untitled");
  // Named by the status alone; what the card says is its description, without the clock.
  return (
    <button
      type="button"
      class={on ? "tile on" : "tile"}
      data-tile={status.id}
      aria-pressed={on ? "true" : "false"}
      aria-label={name}
      aria-describedby={describedBy}
      onClick={show}
      {...menu(() => [
          on
            ? { label: pageText("Stop showing"), icon: "stop", onClick: () => void save({ ...settings, mode: "off" }) }
            : { label: pageText("Show now"), icon: "play", onClick: show },
          { label: pageText("Edit"), icon: "edit", onClick: () => go("statuses", status.id) },
          {
            label: pageText("Duplicate"),
            icon: "copy",
            onClick: () => {
              const [next, copy] = duplicateStatus(settings, status);
              void save(next);
              focusWhenShown(() => within("tile", copy.id));
            },
          },
          "-",
          {
            label: pageText("Delete"),
            icon: "trash",
            danger: true,
            confirm: pageText("Click again to delete"),
            onClick: () => {
              void save(removeStatus(settings, status.id));
              focusWhenShown(() => (within("tile", status.id) ? null : tileOrNew(neighbour)));
            },
          },
        ])}
    >
      <DiscordCard activity={activity} app={app} />
      <div class="visually-hidden" id={describedBy}>
        {activityWords(activity, app)}
      </div>
      <div class="tile-foot">
        <div class="tile-name">{name}</div>
        {on ? <div class="badge accent">{pageText("Showing")}</div> : null}
      </div>
    </button>
  );
}

export function HomePage({ settings, shown, save, go, showError }: PageProps) {
  const [retrying, setRetrying] = useState(false);
  const paused = settings.pausedUntil > nowSeconds();
  const defaultName = defaultAppName(settings);
  const mine = settings.statuses.filter((status) => !isReady(status));
  const shownApp = shown?.appId ? appNameOf(settings, shown.appId, defaultName) : defaultName;

  let because = "";
  if (shown?.error) because = shown.error;
  else if (shown?.source) because = pageText("Because: {source}", { source: shown.source });
  else if (settings.mode === "follow") because = pageText("Following what you do — nothing on your list is going on right now.");
  else if (settings.mode === "off") because = pageText("Turned off.");

  const canRetry = !!shown?.error && !shown.discordOpen && settings.apps.length > 0 && settings.mode !== "off";
  const retry = () => {
    if (retrying) return;
    setRetrying(true);
    backend.retry().then(
      () => setRetrying(false),
      (failure) => {
        setRetrying(false);
        showError(String(failure));
      },
    );
  };

  const emptyText = paused ? pageText("Paused") : pageText("Nothing showing on your profile");
  // What a screen reader is told when what shows changes: the card in words, without its clock.
  const told = [shown?.activity ? activityWords(shown.activity, shownApp) : emptyText, because].filter(Boolean).join(". ");
  const pauseFor = (minutes: number) => {
    void save({ ...settings, pausedUntil: nowSeconds() + minutes * 60 });
    focusWhenShown(() => document.querySelector<HTMLElement>('.pause-row [data-focus="resume"]'));
  };
  const resume = () => {
    void save({ ...settings, pausedUntil: 0 });
    focusWhenShown(() => document.querySelector<HTMLElement>('.pause-row [data-focus="pause"]'));
  };
  // Once the first app is in, the setup card goes: the work goes on with what to show.
  const firstAppAdded = () =>
    focusWhenShown(() => (document.querySelector(".setup-card") ? null : document.querySelector<HTMLElement>('.home .mode [aria-checked="true"]')));

  return (
    <div class="home">
      <h1>{pageText("Home")}</h1>
      {settings.apps.length === 0 ? (
        <Card title={pageText("First, connect your own Discord app")} class="setup-card">
          <p class="lead">{pageText("Discord needs an app of yours to show a status under. Nothing else is needed: no login, no bot.")}</p>
          <DiscordAppsEditor settings={settings} save={save} compact afterAdd={firstAppAdded} />
        </Card>
      ) : null}
      <div class="home-columns">
        <Card title={pageText("On your profile now")}>
          <DiscordCard activity={shown?.activity ?? null} app={shownApp} live={!!shown?.activity} empty={emptyText} />
          {because ? <p class="muted because">{because}</p> : null}
          <div class="visually-hidden" role="status">
            {told}
          </div>
          {canRetry ? (
            <button type="button" class="button" aria-disabled={retrying ? "true" : undefined} onClick={retry}>
              <Icon name="retry" size={16} class={retrying ? "spin" : undefined} />
              {retrying ? pageText("Trying…") : pageText("Try again")}
            </button>
          ) : null}
        </Card>
        <Card title={pageText("What to show")}>
          <Segmented
            class="mode"
            value={settings.mode}
            label={pageText("What to show")}
            onChange={(mode) => void save({ ...settings, mode })}
            options={[
              { value: "follow", label: <><Icon name="radar" size={16} /><div>{pageText("Follow what I'm doing")}</div></> },
              { value: "custom", label: <><Icon name="bubble" size={16} /><div>{pageText("One status")}</div></> },
              { value: "off", label: <><Icon name="power" size={16} /><div>{pageText("Off")}</div></> },
            ]}
          />
          {settings.mode === "follow" ? (
            <>
              <p class="muted">
                {pageText("Checks your")}{" "}
                <button type="button" class="link" onClick={() => go("follow")}>
                  {pageText("follow list")}
                </button>{" "}
                {pageText("every few seconds: League, games, sites, what you're watching… The first match shows.")}
              </p>
              <Field label={pageText("When nothing on the list is going on")}>
                <StatusPicker
                  settings={settings}
                  value={settings.fallback}
                  none={pageText("Show nothing")}
                  onChange={(fallback) => void save({ ...settings, fallback })}
                />
              </Field>
            </>
          ) : null}
          {settings.mode === "custom" ? (
            <Field label={pageText("Status")}>
              <StatusPicker
                settings={settings}
                value={settings.status}
                none={pageText("Pick one…")}
                onChange={(status) => void save({ ...settings, status })}
              />
            </Field>
          ) : null}
          <div class="pause-row" role="group" aria-label={pageText("Pause for…")}>
            {paused ? (
              <button type="button" class="button" data-focus="resume" onClick={resume}>
                {pageText("Resume (paused until {time})", { time: timeOfDay(settings.pausedUntil) })}
              </button>
            ) : (
              pauses.map((minutes, index) => (
                <button
                  type="button"
                  class="button"
                  key={minutes}
                  data-focus={index === 0 ? "pause" : undefined}
                  aria-label={pauseName(minutes)}
                  onClick={() => pauseFor(minutes)}
                >
                  {minutes < 60 ? pageText("{n} min", { n: minutes }) : pageText("{n} h", { n: minutes / 60 })}
                </button>
              ))
            )}
          </div>
        </Card>
      </div>
      <Card
        title={pageText("Your statuses")}
        actions={
          <button type="button" class="button small" data-focus="new-status" onClick={() => go("statuses", "new")}>
            <Icon name="plus" size={14} />
            {pageText("New status")}
          </button>
        }
      >
        {mine.length ? (
          <div class="tiles">
            {mine.map((status, index) => (
              <StatusTile
                key={status.id}
                settings={settings}
                status={status}
                neighbour={(mine[index + 1] ?? mine[index - 1])?.id}
                save={save}
                go={go}
              />
            ))}
          </div>
        ) : (
          <p class="muted">{pageText("Make a status and it shows up here for one click.")}</p>
        )}
      </Card>
    </div>
  );
}
