// The fake back end's League client: what league_now answers, and the chat status that
// league_chat_get reads and league_chat_set changes (null while the client is not open).

type Args = Record<string, unknown>;

export interface LeagueSetup {
  league?: { now?: unknown; chat?: { availability: string; message: string } | null };
}

export function leagueState(setup: LeagueSetup) {
  return {
    league: {
      now: setup.league?.now ?? null,
      chat: setup.league?.chat ?? null,
    },
  };
}

export function leagueHandlers(fake: ReturnType<typeof leagueState>): Record<string, (args: Args) => unknown> {
  return {
    league_now: () => fake.league.now,
    league_chat_get: () => fake.league.chat,
    league_chat_set: ({ message, availability }) => {
      if (availability !== undefined && !["chat", "away", "dnd", "mobile", "offline"].includes(availability as string)) {
        throw "Unknown availability";
      }
      if (!fake.league.chat) throw "Open the League client first";
      fake.league.chat = {
        availability: (availability as string | undefined) ?? fake.league.chat.availability,
        message: (message as string | undefined) ?? fake.league.chat.message,
      };
      return null;
    },
  };
}
