import { describe, expect, it } from "vitest";

import { expandTemplate, sampleValues } from "../../src/fill-ins";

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
