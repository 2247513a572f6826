// Where the focus ring of an element is drawn, against the boxes that would cut it: every box
// around the element whose overflow is not visible (a scrolling list, the page's scrolling
// area, the window) shows only what lies inside its padding box.

import type { Locator } from "playwright-core";
import { expect } from "vitest";

import { contrast } from "./harness";

export interface RingSeen {
  // the ring shows: the element has the keyboard's focus, and an outline is drawn
  shown: boolean;
  // how far the ring reaches past the visible box of the nearest box that cuts it most, on each
  // side, in px: 0 or less where it is drawn whole
  cut: { top: number; right: number; bottom: number; left: number };
  // the box that cuts the ring most (its class), or "" when none does
  cutBy: string;
  ring: string;
  // the background colour drawn behind the ring: the first box around the element that has one
  behind: string;
}

export const themeIds = ["midnight", "discord", "league", "rose", "sakura", "ocean", "forest", "sunset", "amoled"];

// The ring of the element of `locator`, with the page in `theme`.
export function ringOf(locator: Locator, theme: string): Promise<RingSeen> {
  return locator.evaluate((element, theme) => {
    document.documentElement.dataset.theme = theme;
    const style = getComputedStyle(element);
    const drawn = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0;
    const reach = drawn ? parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth) : 0;
    const box = element.getBoundingClientRect();
    const ring = { top: box.top - reach, right: box.right + reach, bottom: box.bottom + reach, left: box.left - reach };
    const cut = { top: -Infinity, right: -Infinity, bottom: -Infinity, left: -Infinity };
    let cutBy = "";
    let most = 0;
    let behind = "";
    for (let at = element.parentElement; at; at = at.parentElement) {
      const around = getComputedStyle(at);
      if (!behind && around.backgroundColor !== "rgba(0, 0, 0, 0)") behind = around.backgroundColor;
      if (around.overflowX === "visible" && around.overflowY === "visible") continue;
      const outer = at.getBoundingClientRect();
      const left = outer.left + at.clientLeft;
      const top = outer.top + at.clientTop;
      const sides = { top: top - ring.top, right: ring.right - (left + at.clientWidth), bottom: ring.bottom - (top + at.clientHeight), left: left - ring.left };
      for (const side of ["top", "right", "bottom", "left"] as const) cut[side] = Math.max(cut[side], sides[side]);
      const worst = Math.max(sides.top, sides.right, sides.bottom, sides.left);
      if (worst > most) {
        most = worst;
        cutBy = at.className || at.tagName.toLowerCase();
      }
    }
    return {
      shown: element === document.activeElement && element.matches(":focus-visible") && drawn,
      cut,
      cutBy,
      ring: style.outlineColor,
      behind,
    };
  }, theme);
}

// How far the ring is cut on its most cut side, in whole px (a part of a pixel is layout's
// rounding): 0 or less when it is drawn whole.
export function ringCut(seen: RingSeen): number {
  return Math.floor(Math.max(seen.cut.top, seen.cut.right, seen.cut.bottom, seen.cut.left) + 0.01);
}

// Checks the ring of the element of `locator`, which has the keyboard's focus, in every theme:
// it shows, it is drawn whole, and it stands out at 3:1 from what lies behind it. `what` names
// the element in a failure.
export async function expectRingWholeInEveryTheme(locator: Locator, what: string): Promise<void> {
  for (const theme of themeIds) {
    const seen = await ringOf(locator, theme);
    expect(seen.shown, `${what}, ${theme}`).toBe(true);
    expect(ringCut(seen), `${what}, ${theme}: ${JSON.stringify(seen.cut)} cut by ${seen.cutBy}`).toBeLessThanOrEqual(0);
    expect(contrast(seen.ring, seen.behind), `${what}, ${theme}: ${seen.ring} on ${seen.behind}`).toBeGreaterThanOrEqual(3);
  }
}
