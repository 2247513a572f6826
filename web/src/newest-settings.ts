// The newest settings, for work that runs after the render that drew them (a delayed save, the
// save an editor sends as it goes away, a reply) and for one change right after another: what
// goes out through `save` here is the newest at once, before the render it causes.

import { useRef } from "preact/hooks";

import type { PageProps, Settings } from "./types";

export interface NewestSettings {
  settings(): Settings;
  save(next: Settings): Promise<void>;
}

export function useNewestSettings(settings: Settings, save: PageProps["save"]): NewestSettings {
  const newest = useRef(settings);
  newest.current = settings;
  return {
    settings: () => newest.current,
    save: (next) => {
      newest.current = next;
      return save(next);
    },
  };
}
