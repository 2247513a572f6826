// What an element's description is made of, beyond its text.

import type { Locator } from "playwright-core";

// Whether an element its aria-describedby names is a live region or lies in one. WebKitGTK makes
// no description out of those: a screen reader there hears nothing when it comes to the element.
export function describedByLiveRegion(locator: Locator): Promise<boolean> {
  return locator.evaluate((element) =>
    (element.getAttribute("aria-describedby") ?? "")
      .split(/\s+/)
      .filter(Boolean)
      .some((id) => !!document.getElementById(id)?.closest('[role="status"], [role="alert"], [aria-live]')),
  );
}
