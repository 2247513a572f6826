import { afterEach, describe, expect, it } from "vitest";

import {
  appNameOf,
  defaultAppName,
  duplicateStatus,
  expandTemplate,
  formatLength,
  lookUpFailureText,
  makeId,
  newStatus,
  parseLength,
  removeStatus,
  sampleValues,
  statusForRule,
} from "../../src/statuses";
import { setPageLanguage } from "../../src/i18n";
import type { Settings, Status } from "../../src/types";

function status(id: string, extra: Partial<Status> = {}): Status {
  return { ...newStatus(), id, name: id, ...extra };
}

function settings(extra: Partial<Settings> = {}): Settings {
  return {
    mode: "custom",
    status: "",
    fallback: "",
    pausedUntil: 0,
    defaultApp: "",
    apps: [],
    statuses: [],
    rules: [],
    idle: { on: false, minutes: 5, status: "" },
    closeToTray: true,
    theme: "",
    lang: "en",
    readyVersion: 3,
    ...extra,
  };
}

afterEach(() => setPageLanguage("en"));

describe("expandTemplate", () => {
  const cases: [string, Record<string, string>, string][] = [
    ["{champion|a champion}", sampleValues, "Ahri"],
    ["{champion|a champion}", {}, "a champion"],
    ["Playing {champion} · {kda}", {}, "Playing"],
    ["{nothing}", sampleValues, "{nothing}"],
    ["{a|b}", sampleValues, "{a|b}"],
    ["{rank} · ", sampleValues, "Gold II · 54 LP"],
    // A known name with a blank value is passed over; plain text wins as written.
    ["{title| a b }", { title: "  " }, "a b"],
    ["{title|x}", { title: " Spaced " }, "Spaced"],
    [" · {title} · ", {}, ""],
    ["{title} · · {site}", { title: "A", site: "B" }, "A · B"],
    ["{title}  and   {site}", { title: "A", site: "B" }, "A and B"],
    ["{unknown|title}", { title: "T" }, "unknown"],
    ["- {title} |", { title: "T" }, "T"],
  ];
  it.each(cases)("%j with %j gives %j", (template, values, expected) => {
    expect(expandTemplate(template, values)).toBe(expected);
  });

  it("leaves the group alone when no alternative is a name it knows", () => {
    expect(expandTemplate("{b|a}", { b: " " }, ["b"])).toBe("a");
    expect(expandTemplate("{b|a}", { b: "x" }, ["c"])).toBe("{b|a}");
  });
});

describe("lengths", () => {
  const formats: [number, string][] = [
    [1440, "24:00"],
    [7800, "2:10:00"],
    [65, "1:05"],
    [0, "0:00"],
    [3723, "1:02:03"],
  ];
  it.each(formats)("formatLength(%d) is %j", (seconds, text) => {
    expect(formatLength(seconds)).toBe(text);
  });

  const parses: [string, number | null][] = [
    ["2h 10min", 7800],
    ["45 min", 2700],
    ["1h", 3600],
    ["90m", 5400],
    ["90", 5400],
    ["24:00", 1440],
    ["1:30", 90],
    ["1:02:03", 3723],
    [":30", 30],
    ["", 0],
    ["  ", 0],
    ["2H 10MIN", 7800],
    ["abc", null],
    ["1:2:3:4", null],
    ["10 mins", null],
    // Only whole numbers, in every part.
    ["1.5", null],
    ["1.5:00", null],
    ["1e3", null],
    ["0x10:00", null],
    ["-5:00", null],
    ["1: 30", null],
    ["h", null],
    // No more seconds than a number holds exactly.
    ["99999999999999999999", null],
    ["2501999792983609h", null],
    ["150119987579016:00", 9007199254740960],
  ];
  it.each(parses)("parseLength(%j) is %j", (text, seconds) => {
    expect(parseLength(text)).toBe(seconds);
  });
});

describe("ids", () => {
  it("makes distinct ids with the prefix, time and at most four random digits", () => {
    const first = makeId("rule");
    const second = makeId("rule");
    expect(first).not.toBe(second);
    expect(first).toMatch(/^rule-[0-9a-z]+$/);
    const time = Date.now().toString(36);
    expect(first.length).toBeLessThanOrEqual("rule-".length + time.length + 4);
  });
});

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

  it("names apps by the default, the first app, or the generic name", () => {
    const apps = [
      { id: "111111111111111", name: "First" },
      { id: "222222222222222", name: "" },
    ];
    expect(defaultAppName(settings({ apps, defaultApp: " 111111111111111 " }))).toBe("First");
    expect(defaultAppName(settings({ apps, defaultApp: "" }))).toBe("First");
    expect(defaultAppName(settings({ apps, defaultApp: "222222222222222" }))).toBe("Your app");
    expect(defaultAppName(settings())).toBe("Your app");
    expect(appNameOf(settings({ apps }), "222222222222222", "Fallback")).toBe("Fallback");
    expect(appNameOf(settings({ apps }), "111111111111111", "Fallback")).toBe("First");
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

describe("lookUpFailureText", () => {
  afterEach(() => setPageLanguage("en"));

  const unreachable = {
    en: "Couldn't ask Discord for this app's name. Check your connection and try again.",
    sr: "Ne mogu da pitam Discord za ime ove aplikacije. Proveri vezu i pokušaj ponovo.",
  };
  it.each([
    // The transport's own wording says nothing to the person.
    ["en", "error sending request for url (https://discord.com/api/v10/applications/1/rpc)", unreachable.en],
    ["en", "[json.exception.parse_error.101] parse error at line 1", unreachable.en],
    ["sr", "Couldn't resolve host name", unreachable.sr],
    ["en", "", unreachable.en],
    // The program's reasons are kept, in the language they came in or the page's.
    ["en", "Discord doesn't know that application ID", "Discord doesn't know that application ID"],
    ["sr", "Discord ne prepoznaje taj ID aplikacije", "Discord ne prepoznaje taj ID aplikacije"],
    ["sr", "Discord didn't send a name", "Discord nije poslao ime"],
    ["sr-cyrl", "ID Discord апликације садржи само цифре", "ID Discord апликације садржи само цифре"],
  ])("in %s %j reads %j", (language, error, expected) => {
    setPageLanguage(language);
    expect(lookUpFailureText(error)).toBe(expected);
  });
});
