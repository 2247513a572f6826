import { describe, expect, it } from "vitest";

import { makeId } from "../../src/ids";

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
