#pragma once
// The visible top-level windows with a title, through EnumWindows.

#include "platform/window_list.hpp"

namespace vantorel {

class WindowsWindowList final : public WindowList {
  public:
    // Any thread; each call enumerates afresh. `window` is the HWND's value. Windows are taken
    // in EnumWindows order; owned, tool and cloaked windows count like any other.
    std::vector<OpenWindow> list_open_windows() const override;
};

}  // namespace vantorel
