// The follow list's own small operations: the kinds of rule with their labels and icons, a new
// rule, the line that sums a rule up, the search filter, the programs field and moving a rule.
// None calls the back end or changes its input.

import { pageText } from "./i18n";
import type { IconName } from "./icons";
import { makeId } from "./ids";
import type { Rule } from "./types";

export const ruleKinds: { kind: string; label: string; icon: IconName }[] = [
  { kind: "movie", label: "Movie / show", icon: "movies" },
  { kind: "league", label: "League", icon: "league" },
  { kind: "trakt", label: "Trakt", icon: "tv" },
  { kind: "app", label: "App / game", icon: "window" },
  { kind: "site", label: "Website", icon: "globe" },
  { kind: "media", label: "Now playing", icon: "music" },
];

// The kind's label in the page language; a kind the page does not know is shown as stored.
export function kindLabel(kind: string): string {
  const known = ruleKinds.find((entry) => entry.kind === kind);
  return known ? pageText(known.label) : kind;
}

export function kindIcon(kind: string): IconName {
  return ruleKinds.find((entry) => entry.kind === kind)?.icon ?? "follow";
}

export function newRule(kind: string): Rule {
  return {
    id: makeId("rule"),
    kind,
    on: true,
    name: "",
    exes: [],
    matches: "",
    strip: "",
    home: "site",
    timerPerPage: true,
    status: "",
    appId: "",
    ready: "",
  };
}

// The muted line under a rule's name: what it looks for.
export function ruleSummary(rule: Rule): string {
  switch (rule.kind) {
    case "app": {
      const programs = rule.exes.length ? rule.exes.join(", ") : pageText("no program yet");
      return rule.matches ? `${programs} · ${pageText("window has “{text}”", { text: rule.matches })}` : programs;
    }
    case "site":
      return rule.matches ? pageText("tab title has “{text}”", { text: rule.matches }) : pageText("no site yet");
    case "media":
      return rule.matches ? pageText("playing in {app}", { app: rule.matches }) : pageText("anything playing");
    case "movie":
      return pageText("what you start on the Movies page");
    case "trakt":
      return pageText("Stremio, Plex, Kodi… through Trakt");
    case "league":
      return pageText("lobby, queue, champ select, in game");
    default:
      return "";
  }
}

// Whether a rule passes the kind filter ("all" or a kind) and the search text (found in its
// name, match text and programs, in any letter case).
export function rulePasses(rule: Rule, kind: string, search: string): boolean {
  if (kind !== "all" && rule.kind !== kind) return false;
  const wanted = search.trim().toLowerCase();
  if (!wanted) return true;
  return [rule.name, rule.matches, rule.exes.join(" ")].join(" ").toLowerCase().includes(wanted);
}

// The programs typed as "Code.exe, , OBS64.EXE": each piece trimmed and lower-cased, empty
// pieces dropped.
export function parseExes(typed: string): string[] {
  return typed
    .split(",")
    .map((piece) => piece.trim().toLowerCase())
    .filter((piece) => piece !== "");
}

// The rules with the rule `id` turned on or off; the others as they are.
export function switchedRule(rules: Rule[], id: string, on: boolean): Rule[] {
  return rules.map((rule) => (rule.id === id ? { ...rule, on } : rule));
}

// The rules with the one at `from` taken out and put in at `to`; null when that moves nothing
// (`to` outside the list or equal to `from`, or no rule at `from`).
export function moveRule(rules: Rule[], from: number, to: number): Rule[] | null {
  if (to < 0 || to >= rules.length || to === from || from < 0 || from >= rules.length) return null;
  const next = rules.slice();
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

// Moves the rule with id `id` to where the rule `over` stands now. Both are looked up in the
// list as it is at this moment, so a list that changed since the last step (a reply or an event
// that arrived in between) still moves the rule the user holds.
export function moveRuleOnto(rules: Rule[], id: string, over: string): Rule[] | null {
  return moveRule(
    rules,
    rules.findIndex((rule) => rule.id === id),
    rules.findIndex((rule) => rule.id === over),
  );
}
