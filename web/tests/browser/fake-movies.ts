// The fake back end's movie catalogue, movie timer and Trakt, for the browser tests: catalogue
// replies by query and by "kind:id", Trakt device codes handed out in turn and poll answers kept
// per device code (a code with no answers left stays "pending").

type Args = Record<string, unknown>;

export interface MoviesSetup {
  catalog?: { search?: Record<string, unknown>; details?: Record<string, unknown> };
  trakt?: { loggedIn?: boolean; devices?: unknown[]; answers?: Record<string, string[]>; watching?: unknown };
}

interface Core {
  settings: Record<string, unknown>;
  emit(event: string, payload: unknown): void;
}

interface Movie {
  length: number;
  started: number;
  pausedAt: number;
  line: string;
  next: { season: number; episode: number; name: string }[];
  [key: string]: unknown;
}

export function movieState(setup: MoviesSetup) {
  return {
    catalog: {
      search: { ...(setup.catalog?.search ?? {}) } as Record<string, unknown>,
      details: { ...(setup.catalog?.details ?? {}) } as Record<string, unknown>,
    },
    trakt: {
      loggedIn: setup.trakt?.loggedIn ?? false,
      devices: [...(setup.trakt?.devices ?? [])] as unknown[],
      answers: JSON.parse(JSON.stringify(setup.trakt?.answers ?? {})) as Record<string, string[]>,
      watching: setup.trakt?.watching ?? null,
      // the page's clock when each login started and each poll came
      startedAt: [] as number[],
      polledAt: [] as number[],
    },
  };
}

const nowSeconds = () => Math.floor(Date.now() / 1000);

// The timer's actions, as the program applies them.
function control(movie: Movie, action: string, seconds: number | undefined): Movie | null {
  const now = nowSeconds();
  const next = { ...movie };
  if (action === "pause" && next.pausedAt === 0) next.pausedAt = now;
  if (action === "resume" && next.pausedAt !== 0) {
    next.started += Math.max(0, now - next.pausedAt);
    next.pausedAt = 0;
  }
  if (action === "seek") {
    const reference = next.pausedAt || now;
    const wanted = seconds === undefined ? 0 : Math.min(seconds, next.length);
    next.started = Math.max(0, reference - wanted);
  }
  if (action === "next") {
    const [first, ...rest] = next.next;
    if (!first) return null;
    next.line = `S${first.season} E${first.episode}${first.name ? ` · ${first.name}` : ""}`;
    next.next = rest;
    next.started = now;
    next.pausedAt = 0;
  }
  return next;
}

export function movieHandlers(fake: Core & ReturnType<typeof movieState>): Record<string, (args: Args) => unknown> {
  const stored = (movie: unknown) => {
    fake.settings = { ...fake.settings, movie };
    fake.emit("settings", fake.settings);
    return fake.settings;
  };
  return {
    movie_search: ({ query }) => fake.catalog.search[query as string] ?? [],
    movie_details: ({ kind, id }) => {
      if (kind !== "movie" && kind !== "series") throw "Bad title";
      return fake.catalog.details[`${kind}:${id}`] ?? null;
    },
    movie_set: ({ movie }) => stored(movie ?? null),
    movie_control: ({ action, seconds }) => {
      const movie = fake.settings.movie as Movie | null;
      return stored(movie ? control(movie, action as string, seconds as number | undefined) : null);
    },
    trakt_logged_in: () => fake.trakt.loggedIn,
    trakt_login_start: () => {
      const device = fake.trakt.devices.length > 1 ? fake.trakt.devices.shift() : fake.trakt.devices[0];
      if (!device) throw "Add your Trakt app's Client ID and Secret first";
      fake.trakt.startedAt.push(Date.now());
      return device;
    },
    trakt_login_poll: ({ deviceCode }) => {
      fake.trakt.polledAt.push(Date.now());
      const answer = fake.trakt.answers[deviceCode as string]?.shift() ?? "pending";
      if (answer === "done") fake.trakt.loggedIn = true;
      return answer;
    },
    trakt_logout: () => {
      fake.trakt.loggedIn = false;
      return null;
    },
    trakt_watching: () => (fake.trakt.loggedIn ? fake.trakt.watching : null),
  };
}
