// Ids for labels, descriptions and lists: unique in the document for the life of the component
// that asks. (Preact's own useId starts over inside a portal, so a dialog's ids could repeat
// those of the page under it.)

import { useState } from "preact/hooks";

let made = 0;

export function useUniqueId(): string {
  return useState(() => `v-${++made}`)[0];
}
