import { afterEach, describe, expect, it } from "vitest";

import { setPageLanguage } from "../../src/i18n";
import { moveRule, moveRuleOnto, newRule, parseExes, rulePasses, ruleSummary } from "../../src/rules";
import type { Rule } from "../../src/types";

function rule(id: string, extra: Partial<Rule> = {}): Rule {
  return { ...newRule("app"), id, name: id, ...extra };
}

const ids = (rules: Rule[] | null) => rules?.map((entry) => entry.id) ?? null;

afterEach(() => setPageLanguage("en"));

describe("moving rules", () => {
  const list = ["a", "b", "c", "d"].map((id) => rule(id));

  it("moves by index only inside the list, and never onto itself", () => {
    const cases: [number, number, string[] | null][] = [
      [3, 0, ["d", "a", "b", "c"]],
      [0, 3, ["b", "c", "d", "a"]],
      [1, 2, ["a", "c", "b", "d"]],
      [2, 2, null],
      [0, -1, null],
      [3, 4, null],
      [-1, 0, null],
    ];
    for (const [from, to, expected] of cases) {
      expect(ids(moveRule(list, from, to)), `${from} -> ${to}`).toEqual(expected);
    }
    expect(ids(list)).toEqual(["a", "b", "c", "d"]);
  });

  it("finds both rules in the list as it is now, so a list changed between two steps still moves the held rule", () => {
    // The held rule d was at index 3; since then a rule came in at the top.
    const changed = [rule("new"), ...list];
    expect(ids(moveRuleOnto(changed, "d", "b"))).toEqual(["new", "a", "d", "b", "c"]);
    // Down as well as up: it takes the place of the row it passes onto.
    expect(ids(moveRuleOnto(changed, "a", "c"))).toEqual(["new", "b", "c", "a", "d"]);
    // A rule that went away meanwhile moves nothing.
    expect(moveRuleOnto(list, "gone", "b")).toBeNull();
    expect(moveRuleOnto(list, "b", "gone")).toBeNull();
  });
});

describe("rule summaries", () => {
  it("say what each kind looks for, in the page language", () => {
    const cases: [Partial<Rule>, string][] = [
      [{ kind: "app", exes: [] }, "no program yet"],
      [{ kind: "app", exes: ["code.exe", "obs64.exe"] }, "code.exe, obs64.exe"],
      [{ kind: "app", exes: ["javaw.exe"], matches: "Minecraft" }, "javaw.exe · window has “Minecraft”"],
      [{ kind: "app", exes: [], matches: "Minecraft" }, "no program yet · window has “Minecraft”"],
      [{ kind: "site", matches: "" }, "no site yet"],
      [{ kind: "site", matches: "YouTube" }, "tab title has “YouTube”"],
      [{ kind: "media", matches: "" }, "anything playing"],
      [{ kind: "media", matches: "VLC" }, "playing in VLC"],
      [{ kind: "movie" }, "what you start on the Movies page"],
      [{ kind: "trakt" }, "Stremio, Plex, Kodi… through Trakt"],
      [{ kind: "league" }, "lobby, queue, champ select, in game"],
      [{ kind: "App" }, ""],
    ];
    for (const [fields, expected] of cases) expect(ruleSummary(rule("r", fields)), JSON.stringify(fields)).toBe(expected);
    setPageLanguage("sr");
    expect(ruleSummary(rule("r", { kind: "site", matches: "YouTube" }))).toBe("naslov kartice sadrži „YouTube”");
    setPageLanguage("sr-cyrl");
    expect(ruleSummary(rule("r", { kind: "media", matches: "" }))).toBe("било шта што свира");
  });
});

describe("rule filter", () => {
  it("passes a rule by kind and by its name, match text and programs in any letter case", () => {
    const vlc = rule("r1", { kind: "media", name: "Player", matches: "VLC" });
    const code = rule("r2", { kind: "app", name: "Coding", exes: ["code.exe", "obs64.exe"] });
    const cases: [Rule, string, string, boolean][] = [
      [vlc, "all", "", true],
      [vlc, "media", "", true],
      [vlc, "app", "", false],
      [vlc, "all", "  vlc ", true],
      [vlc, "all", "PLAY", true],
      [code, "all", "OBS64", true],
      [code, "app", "code.exe obs", true],
      [code, "all", "r2", false],
      [code, "media", "coding", false],
    ];
    for (const [entry, kind, search, passes] of cases) {
      expect(rulePasses(entry, kind, search), `${entry.id} ${kind} "${search}"`).toBe(passes);
    }
  });
});

describe("programs field", () => {
  it("keeps the trimmed, lower-cased, non-empty pieces", () => {
    expect(parseExes("Code.exe , , OBS64.EXE")).toEqual(["code.exe", "obs64.exe"]);
    expect(parseExes(" , ")).toEqual([]);
    expect(parseExes("")).toEqual([]);
  });
});
