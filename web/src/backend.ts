// The program's commands, one method each. Replies and failures are the back end's: a failed
// command ends with its error text, which the page shows unchanged.

import { pageText } from "./i18n";
import { invoke } from "./platform";
import type {
  ChatStatus,
  DeviceCode,
  Json,
  LeagueNow,
  MediaSession,
  MovieNow,
  OpenApp,
  OpenTab,
  Settings,
  StatusSnapshot,
  TraktWatching,
} from "./types";

export const backend = {
  settings: () => invoke<Settings>("get_settings"),
  save: (settings: Settings) => invoke<Settings>("save_settings", { settings }),
  restoreReady: () => invoke<Settings>("restore_ready_made"),
  exportTo: (path: string) => invoke<null>("export_settings", { path }),
  importFrom: (path: string) => invoke<Settings>("import_settings", { path }),
  shown: () => invoke<StatusSnapshot>("status_now"),
  retry: () => invoke<StatusSnapshot>("discord_retry"),
  appName: (id: string) => invoke<string>("discord_app_name", { id }),
  openApps: () => invoke<OpenApp[]>("open_apps"),
  openTabs: () => invoke<OpenTab[]>("open_tabs"),
  siteTitle: (matches: string, strip: string) =>
    invoke<string | null>("site_title", { matches, strip }),
  idleSeconds: () => invoke<number>("idle_seconds"),
  leagueNow: () => invoke<LeagueNow | null>("league_now"),
  leagueChatGet: () => invoke<ChatStatus | null>("league_chat_get"),
  leagueChatSet: (message?: string, availability?: string) =>
    invoke<null>("league_chat_set", { message, availability }),
  mediaNow: () => invoke<MediaSession[]>("media_now"),
  // Catalogue entries are the catalogue's own JSON, passed on unread: any shape may come.
  movieSearch: (query: string) => invoke<Json>("movie_search", { query }),
  movieDetails: (kind: string, id: string) => invoke<Json>("movie_details", { kind, id }),
  movieSet: (movie: MovieNow | null) => invoke<Settings>("movie_set", { movie }),
  movieControl: (action: string, seconds?: number) =>
    invoke<Settings>("movie_control", { action, seconds }),
  traktLoggedIn: () => invoke<boolean>("trakt_logged_in"),
  traktLoginStart: () => invoke<DeviceCode>("trakt_login_start"),
  traktLoginPoll: (deviceCode: string) => invoke<string>("trakt_login_poll", { deviceCode }),
  traktLogout: () => invoke<null>("trakt_logout"),
  traktWatching: () => invoke<TraktWatching | null>("trakt_watching"),
  closeWindow: () => invoke<null>("close_window"),
  quit: () => invoke<null>("quit"),
};

// Puts the ready-made statuses and rules back. The reply is what the back end stored: it goes to
// the page's copy as it is. `tell` hears how it went: that they are back, or why they are not.
export async function restoreReadyMade(
  setSettings: (settings: Settings) => void,
  tell: (text: string, failed: boolean) => void,
): Promise<void> {
  try {
    setSettings(await backend.restoreReady());
    tell(pageText("Ready-made statuses and rules are back."), false);
  } catch (failure) {
    tell(String(failure), true);
  }
}
