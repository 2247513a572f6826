#pragma once
// Stand-ins for the activity sources this build does not have yet: browser tabs, the address
// bar, page images, media sessions and Trakt. Each answers "nothing here" (an empty
// list, none), so rules of those kinds simply never match. Replace each one with the real source
// when it lands; the engine sees no difference in shape.

#include "discord/sources.hpp"

namespace vantorel {

class NoBrowserTabs final : public BrowserTabs {
  public:
    std::vector<OpenTab> tabs_from_windows(const ProcessList&,
                                           const std::vector<OpenWindow>&) const override {
        return {};
    }
};

class NoAddressBar final : public AddressBar {
  public:
    std::optional<std::string> address_bar_url(WindowHandle) const override { return std::nullopt; }
};

class NoPageImages final : public PageImages {
  public:
    std::optional<std::string> site_image(const std::string&) override { return std::nullopt; }
};

class NoMediaSessions final : public MediaSessions {
  public:
    std::vector<MediaSession> read_media_sessions() const override { return {}; }
};

class NoTrakt final : public TraktSource {
  public:
    std::optional<TraktWatching> fetch_trakt_watching() override { return std::nullopt; }
};

// The stand-ins together, owned by the composition root.
struct EmptySources {
    NoBrowserTabs tabs;
    NoAddressBar address_bar;
    NoPageImages page_images;
    NoMediaSessions media;
    NoTrakt trakt;
};

}  // namespace vantorel
