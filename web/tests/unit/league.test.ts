import { afterEach, describe, expect, it } from "vitest";

import { setPageLanguage } from "../../src/i18n";
import { defaultLeague, leagueOptions, leaguePreview, phaseLabel, previewChampionIcon, previewProfileIcon, withLines } from "../../src/league";
import type { LeagueOptions } from "../../src/types";

afterEach(() => setPageLanguage("en"));

const options = (extra: Partial<LeagueOptions> = {}): LeagueOptions => ({ ...leagueOptions({}), ...extra });

describe("League preview", () => {
  it.each([
    ["game", {}, "Playing Ahri · 8/2/10", "Ranked Solo/Duo"],
    ["game", { showKda: false }, "Playing Ahri", "Ranked Solo/Duo"],
    ["client", {}, "Chilling in the client", "Last game: Won · 12/3/8 · Ahri"],
    ["client", { showLast: false }, "Chilling in the client", "Gold II · 54 LP"],
    ["client", { showLast: false, showRank: false }, "Chilling in the client", undefined],
    ["select", {}, "Picking Ahri", "Ranked Solo/Duo"],
  ] as const)("in %s with %j reads %j / %j", (phase, extra, details, state) => {
    const activity = leaguePreview(options(extra), phase);
    expect(activity.details).toBe(details);
    expect(activity.state).toBe(state);
  });

  it("names the activity by the title, shows the champion only while picking and playing, and times only games and queues", () => {
    expect(leaguePreview(options(), "game").name).toBe("League · EUW");
    expect(leaguePreview(options({ title: "" }), "game").name).toBe("League of Legends");
    const at = 10000;
    const game = leaguePreview(options(), "game", at);
    expect(game.assets?.large_image).toBe(previewChampionIcon);
    expect(game.timestamps).toEqual({ start: at - 845 });
    expect(game.party).toBeUndefined();
    expect(game.buttons).toEqual([{ label: "View profile", url: "" }]);
    const lobby = leaguePreview(options({ showChampion: true, showRank: false, showProfileButton: false }), "lobby", at);
    expect(lobby.assets?.large_image).toBe(previewProfileIcon);
    expect(lobby.assets?.small_image).toBeUndefined();
    expect(lobby.timestamps).toBeUndefined();
    expect(lobby.party).toEqual({ size: [2, 5] });
    expect(lobby.buttons).toBeUndefined();
    expect(leaguePreview(options({ showChampion: false }), "ended").assets?.large_image).toBe(previewProfileIcon);
  });
});

describe("League options", () => {
  it("moves an edited phase's row to the end of the lines, dropping every other row of that phase", () => {
    const start = options({ lines: [...defaultLeague.lines, { phase: "lobby", details: "second", state: "" }] });
    const edited = withLines(start, "lobby", { details: "Waiting" });
    expect(edited.lines.map((line) => line.phase)).toEqual(["client", "queue", "found", "select", "game", "ended", "lobby"]);
    expect(edited.lines.at(-1)).toEqual({ phase: "lobby", details: "Waiting", state: "{last|rank}" });
    // A phase without a row of its own starts from its default lines.
    expect(withLines(options({ lines: [] }), "queue", { state: "{region}" }).lines).toEqual([{ phase: "queue", details: "Looking for a game", state: "{region}" }]);
  });

  it("fills what the stored options lack with the defaults", () => {
    expect(leagueOptions({ showKda: false, title: "" })).toEqual({ ...defaultLeague, showKda: false, title: "" });
    expect(leagueOptions(null)).toEqual(defaultLeague);
  });

  it.each([
    ["InProgress", "en", "In game"],
    ["Reconnect", "en", "In game"],
    ["", "en", "In the client"],
    ["GameStart", "en", "GameStart"],
    ["ChampSelect", "sr", "Izbor šampiona"],
  ])("labels the client phase %j in %s as %j", (phase, language, label) => {
    setPageLanguage(language);
    expect(phaseLabel(phase)).toBe(label);
  });
});
