#pragma once
// The activity sources the presence engine reads, together. Each source keeps its records and
// its interface in its own folder; the engine gets references to them from the composition root
// and tests give it fakes.

#include "browsers/browser_sources.hpp"
#include "league/league_source.hpp"
#include "platform/address_bar.hpp"
#include "platform/media_sessions.hpp"
#include "platform/window_list.hpp"
#include "trakt/trakt_source.hpp"

namespace vantorel {

// The sources one engine is given. References stay valid for the engine's life.
struct ActivitySources {
    const WindowList& windows;
    const BrowserTabs& tabs;
    const AddressBar& address_bar;
    PageImages& page_images;
    const MediaSessions& media;
    LeagueSource& league;
    TraktSource& trakt;
};

}  // namespace vantorel
