// League: what the League client is doing now, how League activity shows on Discord (switches,
// the name, two lines per phase) with a live preview, and the League chat status. The options
// are a working copy saved 400 ms after the last change.

import { useEffect, useRef, useState } from "preact/hooks";

import { backend } from "../backend";
import { useDelayedSave } from "../delayed-save";
import { fillInKeys } from "../fill-ins";
import { pageText } from "../i18n";
import {
  defaultLines,
  leagueName,
  leagueOptions,
  leaguePhases,
  leaguePreview,
  linesOf,
  phaseLabel,
  withLines,
} from "../league";
import type { LeagueNow, LeagueOptions, PageProps } from "../types";
import { Card, Field, Row } from "../widgets/card";
import { DiscordCard } from "../widgets/discord-card";
import { Segmented } from "../widgets/segmented";
import { Toggle } from "../widgets/toggle";
import { TurnRuleOn } from "../widgets/turn-rule-on";
import { LeagueChatCard } from "./league-chat-card";

export const leaguePollEvery = 5000;

const same = (a: LeagueOptions, b: LeagueOptions) => JSON.stringify(a) === JSON.stringify(b);

function clientText(now: LeagueNow | null | undefined): string {
  if (now === undefined) return pageText("Looking for the League client…");
  if (now === null) return pageText("League client isn't open.");
  const [name, tag] = now.riotId ?? ["", ""];
  const parts = [name ? pageText("Client open as {name}", { name: `${name}#${tag}` }) : pageText("Client open"), phaseLabel(now.phase)];
  if (now.champion) parts.push(now.champion);
  return parts.join(" · ");
}

export function LeaguePage({ settings, save }: PageProps) {
  const stored = leagueOptions(settings.league);
  // A change still waiting when the page is left is saved then.
  const draft = useDelayedSave(stored, (league) => void save({ ...settings, league }));
  const work = draft.work;
  const [phase, setPhase] = useState("game");
  const [now, setNow] = useState<LeagueNow | null | undefined>(undefined);
  // The person turned the League rule on here: the client line then tells that it is on, where
  // the link was.
  const [turnedOn, setTurnedOn] = useState(false);
  // The preview's game started 845 s before the page opened, and its clock runs on from there.
  const opened = useRef(Date.now() / 1000);

  // The stored options replace the working copy, except while a change of the user's waits to
  // be saved: that save is newer than whatever the settings bring meanwhile.
  const storedText = JSON.stringify(stored);
  useEffect(() => {
    if (!draft.pending()) draft.settle(stored);
  }, [storedText]);

  useEffect(() => {
    const ask = () =>
      backend.leagueNow().then(
        (reply) => setNow(reply),
        () => {},
      );
    void ask();
    const poll = window.setInterval(ask, leaguePollEvery);
    return () => window.clearInterval(poll);
  }, []);

  // A change back to what is stored leaves nothing to save.
  const change = (next: LeagueOptions) => (same(next, stored) ? draft.settle(next) : draft.update(next));
  const set = <K extends keyof LeagueOptions>(key: K, value: LeagueOptions[K]) => change({ ...draft.latest(), [key]: value });
  const setLines = (lines: { details?: string; state?: string }) => change(withLines(draft.latest(), phase, lines));

  const leagueRule = settings.rules.find((rule) => rule.kind === "league");
  const lines = linesOf(work, phase);
  const phaseName = pageText(leaguePhases.find((entry) => entry.id === phase)?.label ?? phase);

  const switches: { key: "showRank" | "showKda" | "showLast" | "showChampion" | "showProfileButton"; title: string; hint: string }[] = [
    { key: "showRank", title: pageText("Rank"), hint: pageText("Your Solo/Duo rank badge, and {rank}") },
    { key: "showKda", title: pageText("Kills / deaths / assists in game"), hint: "{kda}" },
    { key: "showLast", title: pageText("Last game"), hint: pageText("“Last game: Won · 2/2/3 · Vayne” in the client for 6 hours after a game, and {last}") },
    { key: "showChampion", title: pageText("Champion picture"), hint: pageText("While picking and playing (else your profile icon)") },
    { key: "showProfileButton", title: pageText("“View profile” button"), hint: pageText("Opens your page on OP.GG") },
  ];

  return (
    <div class="league">
      <h1>League of Legends</h1>
      <div class="notice quiet league-client" role="status">
        <p>
          {clientText(now)}
          {leagueRule && !leagueRule.on ? (
            <>
              {" · "}
              <TurnRuleOn
                text={pageText("The League rule is off on your follow list.")}
                rule={leagueRule}
                settings={settings}
                save={save}
                onTurnedOn={() => setTurnedOn(true)}
              />
            </>
          ) : null}
          {leagueRule?.on && turnedOn ? (
            <>
              {" · "}
              {pageText("The League rule is on now.")}
            </>
          ) : null}
        </p>
      </div>
      <div class="league-columns">
        <div class="league-form">
          <Card title={pageText("Discord status while you play")}>
            {switches.map((entry) => (
              <Row key={entry.key} title={entry.title} hint={entry.hint}>
                <Toggle on={work[entry.key]} label={entry.title} onChange={(on) => set(entry.key, on)} />
              </Row>
            ))}
            <div class="grid2">
              <Field label={pageText("Name instead of the app's")} hint={pageText("e.g. League · {region}")} wide>
                <input type="text" placeholder={leagueName} value={work.title} onInput={(event) => set("title", event.currentTarget.value)} />
              </Field>
            </div>
          </Card>
          <Card
            title={pageText("What it says")}
            actions={
              <button
                type="button"
                class="button small"
                aria-label={pageText("Default lines for “{phase}”", { phase: phaseName })}
                onClick={() => setLines({ details: defaultLines[phase]?.details ?? "", state: defaultLines[phase]?.state ?? "" })}
              >
                {pageText("Default")}
              </button>
            }
          >
            <Segmented
              class="phases"
              value={phase}
              label={pageText("What it says")}
              options={leaguePhases.map((entry) => ({ value: entry.id, label: pageText(entry.label) }))}
              onChange={setPhase}
            />
            <div class="grid2">
              <Field label={pageText("First line")} wide>
                <input type="text" value={lines.details} onInput={(event) => setLines({ details: event.currentTarget.value })} />
              </Field>
              <Field label={pageText("Second line")} wide>
                <input type="text" value={lines.state} onInput={(event) => setLines({ state: event.currentTarget.value })} />
              </Field>
            </div>
            <div class="fill-ins">
              <div class="hint">{pageText("Fill-ins:")}</div>
              <div class="tokens">
                {fillInKeys.league.map((name) => (
                  <div class="token" key={name}>{`{${name}}`}</div>
                ))}
              </div>
              <div class="hint">
                <code>{"{last|rank}"}</code> {pageText("= last game, or your rank if there's none in the last 6 hours.")}
              </div>
            </div>
          </Card>
          <LeagueChatCard presets={work.chatPresets} onPresets={(chatPresets) => set("chatPresets", chatPresets)} />
        </div>
        <div class="league-preview">
          <h3 class="preview-title">{pageText("Preview — {phase}", { phase: phaseName })}</h3>
          <DiscordCard activity={leaguePreview(work, phase, opened.current)} app={leagueName} />
        </div>
      </div>
    </div>
  );
}
