// The names of the person's Discord applications, and what to say when one could not be
// looked up.

import { namedFailure } from "./failures";
import { pageText } from "./i18n";
import type { Settings } from "./types";

export function appNameOf(settings: Settings, id: string, fallback: string): string {
  const app = settings.apps.find((entry) => entry.id === id);
  return app && app.name ? app.name : fallback;
}

// The back end's own reasons why an id has no name; any other failure (the connection, an answer
// that is no name) is its transport's wording, which says nothing to the person.
const namedFailures = ["Discord doesn't know that application ID", "Discord didn't send a name", "A Discord application ID is only digits"];

// What the person reads about a failed look-up: the back end's reason when it gave one, else
// that Discord could not be asked.
export function lookUpFailureText(error: string): string {
  return namedFailure(error, namedFailures) ?? pageText("Couldn't ask Discord for this app's name. Check your connection and try again.");
}

export function defaultAppName(settings: Settings): string {
  const id = settings.defaultApp.trim() || settings.apps[0]?.id || "";
  return appNameOf(settings, id, pageText("Your app"));
}
