#pragma once
// The visible top-level windows that have a title, with the process that owns each.

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel {

// An opaque window handle (an X11 window id, a Win32 HWND).
using WindowHandle = std::uint64_t;

struct OpenWindow {
    std::string title;  // as the window reports it, UTF-8, not trimmed
    WindowHandle window = 0;
    std::uint32_t pid = 0;  // 0 when the system does not say

    bool operator==(const OpenWindow&) const = default;
};

class WindowList {
public:
    virtual ~WindowList() = default;

    // The windows in the order the system reports them. Never fails: without a desktop the
    // list is empty, and a failure midway leaves the windows gathered so far.
    virtual std::vector<OpenWindow> list_open_windows() const = 0;
};

}  // namespace vantorel
