#pragma once
// What the browsers source gives the presence engine: the tabs of the open browser windows and
// the preview images of web pages. Each is a small interface; the engine gets references to them
// from the composition root and tests give it fakes. All calls block the calling thread (the
// engine thread) until the source has its answer; none throws.

#include <optional>
#include <string>
#include <vector>

#include "platform/process_table.hpp"
#include "platform/window_list.hpp"

namespace vantorel {

// One browser tab.
struct OpenTab {
    std::string browser;  // display name: "Google Chrome", "Mozilla Firefox", ...
    std::string title;    // cleaned of the browser's name, profile and counters
    std::string site;     // a site name; not used by the engine
    WindowHandle window = 0;

    bool operator==(const OpenTab&) const = default;
};

class BrowserTabs {
  public:
    virtual ~BrowserTabs() = default;
    // One tab per distinct cleaned title, in window-list order, from the windows of the known
    // browser programs; private windows are skipped.
    virtual std::vector<OpenTab> tabs_from_windows(
        const ProcessList& processes, const std::vector<OpenWindow>& windows) const = 0;
};

class PageImages {
  public:
    virtual ~PageImages() = default;
    // The preview image address of a web page, or none. May fetch the page (cached).
    virtual std::optional<std::string> site_image(const std::string& page_address) = 0;
};

}  // namespace vantorel
