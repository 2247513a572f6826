import { describe, expect, it } from "vitest";

import { formatLength, parseLength } from "../../src/time";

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
