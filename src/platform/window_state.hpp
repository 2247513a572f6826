#pragma once
// The main window's size, place and maximised state, kept from one run to the next.

#include <optional>
#include <string_view>

#include "core/result.hpp"

namespace vantorel {

// The window's normal (not maximised) frame in screen pixels, and whether it was maximised.
struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;

    bool operator==(const WindowGeometry&) const = default;
};

class WindowState {
  public:
    virtual ~WindowState() = default;

    // The remembered state of the window with this label; none when nothing usable is kept
    // (no file, a damaged file, an entry with an impossible size). Never fails.
    virtual std::optional<WindowGeometry> load(std::string_view label) const = 0;
    // Remembers the state of the window with this label, keeping what is kept for others. The
    // previous file stays whole when writing fails; the error text says why.
    virtual Result<void> save(std::string_view label, const WindowGeometry& geometry) = 0;
};

}  // namespace vantorel
