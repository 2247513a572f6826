// Home: what Discord shows now and why, what to show (follow, one status, off), pauses, and
// the user's statuses one click away.

import { useState } from "preact/hooks";

import { backend } from "../backend";
import { appNameOf, defaultAppName, duplicateStatus, isReady, nowSeconds, removeStatus, timeOfDay } from "../helpers";
import { pageText } from "../i18n";
import { Icon } from "../icons";
import type { PageProps, Settings, Status } from "../types";
import { Card, Field } from "../widgets/card";
import { useContextMenu } from "../widgets/context-menu";
import { DiscordAppsEditor } from "../widgets/discord-apps-editor";
import { activityWords, DiscordCard, previewActivity } from "../widgets/discord-card";
import { Segmented } from "../widgets/segmented";
import { StatusPicker } from "../widgets/status-picker";
import { useUniqueId } from "../widgets/unique-id";

const pauses = [30, 60, 180];

function StatusTile({ settings, status, save, go }: { settings: Settings; status: Status; save: PageProps["save"]; go: PageProps["go"] }) {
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
      aria-current={on ? "true" : undefined}
      aria-label={name}
      aria-describedby={describedBy}
      onClick={show}
      {...menu(() => [
          on
            ? { label: pageText("Stop showing"), icon: "stop", onClick: () => void save({ ...settings, mode: "off" }) }
            : { label: pageText("Show now"), icon: "play", onClick: show },
          { label: pageText("Edit"), icon: "edit", onClick: () => go("statuses", status.id) },
          { label: pageText("Duplicate"), icon: "copy", onClick: () => void save(duplicateStatus(settings, status)[0]) },
          "-",
          {
            label: pageText("Delete"),
            icon: "trash",
            danger: true,
            confirm: pageText("Click again to delete"),
            onClick: () => void save(removeStatus(settings, status.id)),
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
    setRetrying(true);
    backend.retry().then(
      () => setRetrying(false),
      (failure) => {
        setRetrying(false);
        showError(String(failure));
      },
    );
  };

  return (
    <div class="home">
      <h1>{pageText("Home")}</h1>
      {settings.apps.length === 0 ? (
        <Card title={pageText("First, connect your own Discord app")} class="setup-card">
          <p class="lead">{pageText("Discord needs an app of yours to show a status under. Nothing else is needed: no login, no bot.")}</p>
          <DiscordAppsEditor settings={settings} save={save} compact />
        </Card>
      ) : null}
      <div class="home-columns">
        <Card title={pageText("On your profile now")}>
          <DiscordCard
            activity={shown?.activity ?? null}
            app={shownApp}
            live={!!shown?.activity}
            empty={paused ? pageText("Paused") : undefined}
          />
          {because ? <p class="muted because">{because}</p> : null}
          {canRetry ? (
            <button type="button" class="button" disabled={retrying} onClick={retry}>
              <Icon name="retry" size={16} class={retrying ? "spin" : undefined} />
              {retrying ? pageText("Trying…") : pageText("Try again")}
            </button>
          ) : null}
        </Card>
        <Card title={pageText("What to show")}>
          <Segmented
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
          <div class="pause-row">
            {paused ? (
              <button type="button" class="button" onClick={() => void save({ ...settings, pausedUntil: 0 })}>
                {pageText("Resume (paused until {time})", { time: timeOfDay(settings.pausedUntil) })}
              </button>
            ) : (
              pauses.map((minutes) => (
                <button
                  type="button"
                  class="button"
                  key={minutes}
                  onClick={() => void save({ ...settings, pausedUntil: nowSeconds() + minutes * 60 })}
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
          <button type="button" class="button small" onClick={() => go("statuses", "new")}>
            <Icon name="plus" size={14} />
            {pageText("New status")}
          </button>
        }
      >
        {mine.length ? (
          <div class="tiles">
            {mine.map((status) => (
              <StatusTile key={status.id} settings={settings} status={status} save={save} go={go} />
            ))}
          </div>
        ) : (
          <p class="muted">{pageText("Make a status and it shows up here for one click.")}</p>
        )}
      </Card>
    </div>
  );
}
