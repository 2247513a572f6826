import { describe, expect, it } from "vitest";

import { isTab, keyOf, radioStep, seekByKey, seekEndMargin } from "../../src/keys";

describe("keyOf", () => {
  it.each([
    // WebKitGTK on X11: Shift+Tab arrives as ISO_Left_Tab, which has no key name.
    [{ key: "Unidentified", code: "Tab" }, "Tab"],
    [{ key: "Tab", code: "Tab" }, "Tab"],
    [{ key: "", code: "Escape" }, "Escape"],
    [{ key: "Unidentified", code: "NumpadEnter" }, "Enter"],
    [{ key: "Unidentified", code: "Space" }, " "],
    [{ key: "Unidentified", code: "End" }, "End"],
    [{ key: "Unidentified", code: "ContextMenu" }, "ContextMenu"],
    // A known name or a typed character is taken as the layout gives it, wherever its key is.
    [{ key: "Home", code: "Numpad7" }, "Home"],
    [{ key: "q", code: "KeyA" }, "q"],
    [{ key: "ж", code: "Semicolon" }, "ж"],
    [{ key: " ", code: "Space" }, " "],
    // Nothing known by either: the key as it came.
    [{ key: "Unidentified", code: "KeyA" }, "Unidentified"],
    [{ key: "Dead", code: "Quote" }, "Dead"],
    [{ key: "Unidentified" }, "Unidentified"],
  ])("%j is %j", (event, expected) => {
    expect(keyOf(event)).toBe(expected);
  });

  it("tells Tab by its code or its key, and nothing else", () => {
    expect(isTab({ key: "Unidentified", code: "Tab" })).toBe(true);
    expect(isTab({ key: "Tab", code: "" })).toBe(true);
    expect(isTab({ key: "Unidentified", code: "Escape" })).toBe(false);
    expect(isTab({ key: "t", code: "KeyT" })).toBe(false);
  });
});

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
  const end = 1440 - seekEndMargin;
  it.each([
    ["ArrowRight", 600, 610],
    ["ArrowUp", 600, 610],
    ["ArrowLeft", 600, 590],
    ["ArrowDown", 600, 590],
    ["PageUp", 600, 900],
    ["PageDown", 600, 300],
    ["Home", 600, 0],
    // End stops short of the end, which would end the title and start the next episode.
    ["End", 600, end],
    ["ArrowRight", end - 3, end],
    ["PageUp", 1300, end],
    // Past that place, forward keys stay where they are; back keys still move.
    ["ArrowRight", 1438, 1438],
    ["End", 1438, 1438],
    ["ArrowLeft", 1438, 1428],
    ["ArrowLeft", 4, 0],
    ["PageDown", 100, 0],
    // The place on a running title has a fraction; a jump goes to a whole second.
    ["ArrowRight", 600.6, 611],
  ])("%s from %d goes to %d of 1440", (key, position, expected) => {
    expect(seekByKey(key, position, 1440)).toBe(expected);
  });

  it("keeps a title shorter than the margin at its start", () => {
    expect(seekByKey("End", 0, 3)).toBe(0);
    expect(seekByKey("ArrowRight", 0, 3)).toBe(0);
  });

  it("moves nothing for other keys", () => {
    for (const key of ["Enter", " ", "Tab", "a"]) expect(seekByKey(key, 600, 1440), key).toBeNull();
  });
});
