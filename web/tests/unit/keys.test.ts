import { describe, expect, it } from "vitest";

import { radioStep, seekByKey } from "../../src/keys";

describe("radioStep", () => {
  it.each([
    ["ArrowRight", 0, 1],
    ["ArrowDown", 1, 2],
    // The arrows go round at both ends.
    ["ArrowRight", 2, 0],
    ["ArrowLeft", 0, 2],
    ["ArrowUp", 2, 1],
    ["Home", 2, 0],
    ["End", 0, 2],
    // Keys that choose nothing.
    ["Tab", 1, -1],
    [" ", 1, -1],
    ["Enter", 1, -1],
  ])("%s from %i of three leads to %i", (key, index, expected) => {
    expect(radioStep(key, index, 3)).toBe(expected);
  });
});

describe("seekByKey", () => {
  it.each([
    ["ArrowRight", 600, 610],
    ["ArrowUp", 600, 610],
    ["ArrowLeft", 600, 590],
    ["ArrowDown", 600, 590],
    ["PageUp", 600, 900],
    ["PageDown", 600, 300],
    ["Home", 600, 0],
    ["End", 600, 1440],
    // Never past either end of the title.
    ["ArrowRight", 1435, 1440],
    ["PageUp", 1300, 1440],
    ["ArrowLeft", 4, 0],
    ["PageDown", 100, 0],
    // The place on a running title has a fraction; a jump goes to a whole second.
    ["ArrowRight", 600.6, 611],
  ])("%s from %d goes to %d of 1440", (key, position, expected) => {
    expect(seekByKey(key, position, 1440)).toBe(expected);
  });

  it("moves nothing for other keys", () => {
    for (const key of ["Enter", " ", "Tab", "a"]) expect(seekByKey(key, 600, 1440), key).toBeNull();
  });
});
