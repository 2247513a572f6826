import { afterEach, describe, expect, it } from "vitest";

import { setPageLanguage } from "../../src/i18n";
import { duplicateStatus, newStatus, removeStatus, statusForRule } from "../../src/statuses";
import type { Status } from "../../src/types";
import { settings } from "./settings";

function status(id: string, extra: Partial<Status> = {}): Status {
  return { ...newStatus(), id, name: id, ...extra };
}

afterEach(() => setPageLanguage("en"));

describe("settings changes", () => {
  it("removing a status clears every reference to it in one change", () => {
    const before = settings({
      status: "mine-a",
      fallback: "mine-a",
      idle: { on: true, minutes: 5, status: "mine-a" },
      statuses: [status("mine-a"), status("mine-b")],
      rules: [
        { id: "r1", kind: "app", on: true, name: "", exes: [], matches: "", strip: "", home: "site", timerPerPage: true, status: "mine-a", appId: "", ready: "" },
        { id: "r2", kind: "site", on: true, name: "", exes: [], matches: "", strip: "", home: "site", timerPerPage: true, status: "mine-a", appId: "", ready: "" },
        { id: "r3", kind: "site", on: true, name: "", exes: [], matches: "", strip: "", home: "site", timerPerPage: true, status: "mine-b", appId: "", ready: "" },
      ],
    });
    const after = removeStatus(before, "mine-a");
    expect(after.statuses.map((entry) => entry.id)).toEqual(["mine-b"]);
    expect([after.status, after.fallback, after.idle.status]).toEqual(["", "", ""]);
    expect(after.rules.map((rule) => rule.status)).toEqual(["", "", "mine-b"]);
    expect(after.mode).toBe("custom");
    expect(before.statuses).toHaveLength(2);
  });

  it.each([
    ["en", "Chilling (copy)"],
    ["sr", "Chilling (kopija)"],
  ])("duplicating a ready-made status in %s makes the user's own copy first", (lang, name) => {
    setPageLanguage(lang);
    const ready = status("ready-x", { name: "Chilling", group: "Ready-made", buttons: [{ label: "a", url: "b" }] });
    const [after, copy] = duplicateStatus(settings({ statuses: [status("mine-a"), ready] }), ready);
    expect(copy.name).toBe(name);
    expect(copy.group).toBe("");
    expect(copy.id).toMatch(/^mine-/);
    expect(after.statuses[0]).toBe(copy);
    expect(after.statuses).toHaveLength(3);
    copy.buttons[0].label = "changed";
    expect(ready.buttons[0].label).toBe("a");
  });

});

describe("statusForRule", () => {
  it.each([
    ["en", "on Crunchyroll", "{champion|In the client}"],
    ["sr", "na Crunchyroll", "{champion|U klijentu}"],
  ])("words its texts in %s and keeps the fill-ins", (lang, siteState, leagueDetails) => {
    setPageLanguage(lang);
    const site = statusForRule("site", "Crunchyroll");
    expect(site).toMatchObject({
      kind: "watching",
      title: "Crunchyroll",
      details: "{title}",
      state: siteState,
      largeImage: "{image}",
      smallImage: "{icon}",
      smallText: "Crunchyroll",
      timer: true,
      length: 0,
      appId: "",
      group: "",
    });
    expect(site.buttons).toHaveLength(1);
    expect(site.buttons[0].url).toBe("{link}");
    expect(statusForRule("league", "League").details).toBe(leagueDetails);
    expect(statusForRule("app", "Code").details).toContain("{app}");
    expect(statusForRule("media", "").state).toBe("{artist|source}");
    expect(statusForRule("trakt", "")).toMatchObject({ details: "{title}", state: "{line}", largeImage: "{poster}" });
  });
});
