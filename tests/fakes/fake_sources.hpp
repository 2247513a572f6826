#pragma once
// Fakes of the activity sources the engine asks (discord/sources.hpp and the platform's window
// list, address bar and media sessions). Each answers what the test put in and counts how often
// it was asked, so a test can check both what a rule shows and what it read. Not thread-safe:
// set them up before the engine runs, or from the engine's thread.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/sources.hpp"

namespace vantorel::testing {

class FakeWindowList final : public WindowList {
  public:
    std::vector<OpenWindow> list_open_windows() const override {
        ++calls;
        return windows;
    }

    std::vector<OpenWindow> windows;
    mutable std::size_t calls = 0;
};

// Gives `tabs` as they are; records the windows it was built from.
class FakeBrowserTabs final : public BrowserTabs {
  public:
    std::vector<OpenTab> tabs_from_windows(const ProcessList&,
                                           const std::vector<OpenWindow>& windows) const override {
        ++calls;
        last_windows = windows;
        return tabs;
    }

    std::vector<OpenTab> tabs;
    mutable std::size_t calls = 0;
    mutable std::vector<OpenWindow> last_windows;
};

// The address of each window handle in `addresses`; none for any other window.
class FakeAddressBar final : public AddressBar {
  public:
    std::optional<std::string> address_bar_url(const OpenWindow& window) const override {
        ++calls;
        last_window = window;
        const auto found = addresses.find(window.window);
        if (found == addresses.end()) return std::nullopt;
        return found->second;
    }

    std::map<WindowHandle, std::string> addresses;
    mutable std::size_t calls = 0;
    mutable std::optional<OpenWindow> last_window;
};

class FakePageImages final : public PageImages {
  public:
    std::optional<std::string> site_image(const std::string& page_address) override {
        ++calls;
        const auto found = images.find(page_address);
        if (found == images.end()) return std::nullopt;
        return found->second;
    }

    std::map<std::string, std::string> images;
    std::size_t calls = 0;
};

class FakeMediaSessions final : public MediaSessions {
  public:
    std::vector<MediaSession> read_media_sessions() const override {
        ++calls;
        return sessions;
    }

    std::vector<MediaSession> sessions;
    mutable std::size_t calls = 0;
};

class FakeLeagueSource final : public LeagueSource {
  public:
    std::optional<LeagueNow> fetch_league_now(const ProcessList&) override {
        ++calls;
        return now;
    }

    std::optional<LeagueNow> now;
    std::size_t calls = 0;
};

class FakeTraktSource final : public TraktSource {
  public:
    std::optional<TraktWatching> fetch_trakt_watching() override {
        ++calls;
        return watching;
    }

    std::optional<TraktWatching> watching;
    std::size_t calls = 0;
};

// One of each fake, and the bundle the engine takes. The bundle refers to the members, so a
// FakeSources must outlive it and is neither copied nor moved.
struct FakeSources {
    FakeSources() = default;
    FakeSources(const FakeSources&) = delete;
    FakeSources& operator=(const FakeSources&) = delete;

    ActivitySources bundle() {
        return ActivitySources{windows, tabs, address_bar, page_images, media, league, trakt};
    }

    FakeWindowList windows;
    FakeBrowserTabs tabs;
    FakeAddressBar address_bar;
    FakePageImages page_images;
    FakeMediaSessions media;
    FakeLeagueSource league;
    FakeTraktSource trakt;
};

}  // namespace vantorel::testing
