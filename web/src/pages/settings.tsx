// Settings: Discord apps, language and theme, away, running in the background, backups and
// the About card.

import { useEffect, useRef, useState } from "preact/hooks";

import { backend, restoreReadyMade } from "../backend";
import { languages, pageText } from "../i18n";
import { Icon } from "../icons";
import { appVersion, autostart, dialogs, onWindows } from "../platform";
import { defaultTheme } from "../theme";
import type { PageProps } from "../types";
import { Card, Field, Row } from "../widgets/card";
import { DiscordAppsEditor } from "../widgets/discord-apps-editor";
import { NoteLine, useNote } from "../widgets/note-line";
import { Select } from "../widgets/select";
import { StatusPicker } from "../widgets/status-picker";
import { Toggle } from "../widgets/toggle";
import { UpdatesRow } from "../widgets/updates-row";

export const themes: { id: string; name: string; colors: [string, string, string, string] }[] = [
  { id: "midnight", name: "Midnight", colors: ["#0d0d12", "#121219", "#17171f", "#8b5cf6"] },
  { id: "discord", name: "Discord", colors: ["#1a1b1e", "#1e1f22", "#2b2d31", "#5865f2"] },
  { id: "league", name: "Hextech", colors: ["#010a13", "#050f19", "#0a1622", "#c8aa6e"] },
  { id: "rose", name: "Rose", colors: ["#120c10", "#170f14", "#1d141a", "#f43f5e"] },
  { id: "sakura", name: "Sakura", colors: ["#130e12", "#181117", "#1f161d", "#f9a8d4"] },
  { id: "ocean", name: "Ocean", colors: ["#0a1016", "#0d151d", "#111b25", "#0ea5e9"] },
  { id: "forest", name: "Forest", colors: ["#0b110d", "#0e1611", "#121c16", "#22c55e"] },
  { id: "sunset", name: "Sunset", colors: ["#120e0b", "#17120e", "#1e1712", "#f97316"] },
  { id: "amoled", name: "Pitch black", colors: ["#000000", "#050506", "#0b0b0d", "#a78bfa"] },
];

const backupFilters = [{ name: "Backup", extensions: ["json"] }];

// A week: the longest wait before away.
export const maxAwayMinutes = 10080;

// Whole minutes from 1 to a week from what was typed.
export function awayMinutes(typed: string): number {
  const value = Number(typed);
  if (Number.isNaN(value) || value < 1) return 1;
  return Math.min(maxAwayMinutes, Math.floor(value));
}

export function SettingsPage({ settings, save, setSettings, focus, visit }: PageProps) {
  const [autostartOn, setAutostartOn] = useState<boolean | null>(null);
  const [idle, setIdle] = useState(0);
  const [note, setNote] = useNote();
  const [version, setVersion] = useState("");
  const [minutesText, setMinutesText] = useState(String(settings.idle.minutes));
  const about = useRef<HTMLElement>(null);
  const aboutHeading = useRef<HTMLHeadingElement>(null);

  // Sent to About (the sidebar's credit), the person goes on there: the next Tab leads on from
  // its heading, not from the sidebar. The card glides into view rather than jumping.
  useEffect(() => {
    if (focus !== "about") return;
    aboutHeading.current?.focus({ preventScroll: true });
    about.current?.scrollIntoView({ behavior: "smooth", block: "start" });
  }, [focus, visit]);

  useEffect(() => {
    appVersion().then(setVersion, () => {});
    autostart.isEnabled().then(setAutostartOn, () => setAutostartOn(false));
    const timer = window.setInterval(() => {
      backend.idleSeconds().then(setIdle, () => {});
    }, 2000);
    return () => window.clearInterval(timer);
  }, []);

  // A change from elsewhere (the tray, a backup) shows in the field; what is being typed stays.
  useEffect(() => {
    if (awayMinutes(minutesText) !== settings.idle.minutes) setMinutesText(String(settings.idle.minutes));
  }, [settings.idle.minutes]);

  const switchAutostart = async (on: boolean) => {
    try {
      await (on ? autostart.enable() : autostart.disable());
      setAutostartOn(await autostart.isEnabled());
    } catch (failure) {
      setNote(String(failure));
    }
  };

  const saveBackup = async () => {
    try {
      const path = await dialogs.save("vantorel-backup.json", backupFilters);
      if (!path) return;
      await backend.exportTo(path);
      setNote(pageText("Backup saved."));
    } catch (failure) {
      setNote(String(failure));
    }
  };

  const loadBackup = async () => {
    try {
      const chosen = await dialogs.open(backupFilters);
      const path = typeof chosen === "string" ? chosen : null;
      if (!path) return;
      setSettings(await backend.importFrom(path));
      setNote(pageText("Backup loaded."));
    } catch (failure) {
      setNote(String(failure));
    }
  };

  const theme = settings.theme || defaultTheme;
  const startAtLogin = pageText(onWindows() ? "Start with Windows" : "Start at login");

  return (
    <div class="settings-page">
      <h1>{pageText("Settings")}</h1>
      <Card title={pageText("Your Discord apps")}>
        <DiscordAppsEditor settings={settings} save={save} />
      </Card>
      <Card title={pageText("Appearance")}>
        <Field label={pageText("Language")}>
          <Select
            value={settings.lang || "en"}
            options={languages.map((language) => ({ value: language.id, label: language.label }))}
            onChange={(lang) => void save({ ...settings, lang })}
          />
        </Field>
        <div class="themes" role="group" aria-label={pageText("Theme")}>
          {themes.map((entry) => {
            const on = entry.id === theme;
            const [background, , , accent] = entry.colors;
            const name = pageText(entry.name);
            return (
              <button
                type="button"
                key={entry.id}
                class={on ? "theme-button on" : "theme-button"}
                aria-pressed={on ? "true" : "false"}
                style={{
                  background: `color-mix(in srgb, ${accent} ${on ? 18 : 9}%, ${background})`,
                  borderColor: on ? accent : undefined,
                  color: "#f4f4f6",
                }}
                onClick={() => void save({ ...settings, theme: entry.id })}
              >
                <div class="theme-dot" style={{ background: accent }} />
                <div class="theme-name">{name}</div>
                {on ? (
                  <div class="theme-check" style={{ color: accent }}>
                    <Icon name="check" size={16} />
                  </div>
                ) : null}
              </button>
            );
          })}
        </div>
      </Card>
      <Card title={pageText("When you're away")}>
        <Row
          title={pageText("Change my status when I'm away")}
          hint={pageText(
            "Nothing pressed or moved for a while. (Idle now: {min} min {sec} s.) Games, League and things you're watching keep showing.",
            { min: Math.floor(idle / 60), sec: idle % 60 },
          )}
        >
          <Toggle
            on={settings.idle.on}
            label={pageText("Change my status when I'm away")}
            onChange={(on) => void save({ ...settings, idle: { ...settings.idle, on } })}
          />
        </Row>
        {settings.idle.on ? (
          <div class="grid2">
            <Field label={pageText("After (minutes)")}>
              <input
                type="number"
                min={1}
                max={maxAwayMinutes}
                step={1}
                value={minutesText}
                onInput={(event) => {
                  const typed = event.currentTarget.value;
                  setMinutesText(typed);
                  void save({ ...settings, idle: { ...settings.idle, minutes: awayMinutes(typed) } });
                }}
              />
            </Field>
            <Field label={pageText("Show")}>
              <StatusPicker
                settings={settings}
                value={settings.idle.status}
                none={pageText("Nothing (clear my status)")}
                onChange={(status) => void save({ ...settings, idle: { ...settings.idle, status } })}
              />
            </Field>
          </div>
        ) : null}
      </Card>
      <Card title={pageText("Running in the background")}>
        <Row title={startAtLogin} hint={pageText("Starts quietly in the tray, so your status works without opening anything.")}>
          <Toggle on={autostartOn === true} label={startAtLogin} onChange={(on) => void switchAutostart(on)} />
        </Row>
        <Row title={pageText("Closing the window keeps it running in the tray")} hint={pageText("Right-click the tray icon to switch status, pause, or quit.")}>
          <Toggle
            on={settings.closeToTray}
            label={pageText("Closing the window keeps it running in the tray")}
            onChange={(closeToTray) => void save({ ...settings, closeToTray })}
          />
        </Row>
        <button type="button" class="button danger-outline" onClick={() => void backend.quit().catch(() => {})}>
          <Icon name="power" size={16} />
          {pageText("Quit Vantorel")}
        </button>
      </Card>
      <Card title={pageText("Backup")}>
        <p class="lead">{pageText("Everything is saved on this PC only. Make a backup file to move it to another PC.")}</p>
        <div class="button-row-inline">
          <button type="button" class="button" onClick={() => void saveBackup()}>
            <Icon name="download" size={16} />
            {pageText("Save a backup")}
          </button>
          <button type="button" class="button" onClick={() => void loadBackup()}>
            <Icon name="upload" size={16} />
            {pageText("Load a backup")}
          </button>
          <button type="button" class="button" onClick={() => void restoreReadyMade(setSettings, setNote)}>
            <Icon name="retry" size={16} />
            {pageText("Restore ready-made statuses and rules")}
          </button>
        </div>
        <NoteLine note={note} />
      </Card>
      <section class="card about" id="about" ref={about}>
        <h2 class="card-title" ref={aboutHeading} tabIndex={-1}>
          {pageText("About")}
        </h2>
        <div class="about-head">
          <img src="/icon.png" alt="" width={48} height={48} />
          <div>
            <div class="about-name">Vantorel</div>
            <p class="muted">{pageText("Keeps your Discord status in step with what you do on this PC.")}</p>
            <p class="muted">{pageText("Version {v}", { v: version })}</p>
          </div>
        </div>
        <UpdatesRow />
      </section>
    </div>
  );
}
