#pragma once
// The address bar of a browser window on Windows, read through UI Automation: the window's
// element (ElementFromHandle), the first Edit control below it in depth-first order of the
// control view (the address bar in Chrome, Edge, Brave, Opera, Vivaldi and Firefox, whose
// toolbars come before the page in their trees), and that control's value (the Value
// pattern), turned into a page address by the given normalizer.
//
// None for a window of 0, when UI Automation is missing (Wine has no CUIAutomation class), the
// browser exposes no Edit control, or any step fails.
//
// Bounded: the read runs on a worker thread of its own in the multithreaded apartment and the
// caller waits for it at most `limit`; the walk itself stops after a fixed number of elements
// and at three quarters of the limit, since a page's content may hold thousands of them.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/address_bar.hpp"
#include "platform/windows/com_worker_windows.hpp"

namespace vantorel {

struct WalkBounds {
    int most_elements = 4000;  // elements looked at, the matching one included
    int most_depth = 64;       // levels below the root
    ComWorker::Clock::time_point deadline = ComWorker::Clock::time_point::max();
};

// The first node below `root` (not `root` itself), in depth-first pre-order, for which
// `matches` holds; none when there is none or the walk reached one of its bounds first.
// `first_child` and `next_sibling` give std::optional<Node>.
template <typename Node, typename FirstChild, typename NextSibling, typename Matches>
std::optional<Node> find_first_below(const Node& root, FirstChild first_child,
                                     NextSibling next_sibling, Matches matches,
                                     const WalkBounds& bounds) {
    std::vector<Node> parents;
    std::optional<Node> node = first_child(root);
    int seen = 0;
    while (node) {
        if (++seen > bounds.most_elements || ComWorker::Clock::now() >= bounds.deadline) {
            return std::nullopt;
        }
        if (matches(*node)) return node;
        if (static_cast<int>(parents.size()) + 1 < bounds.most_depth) {
            if (std::optional<Node> child = first_child(*node)) {
                parents.push_back(std::move(*node));
                node = std::move(child);
                continue;
            }
        }
        // On to the next sibling, else to the next sibling of the nearest parent that has one.
        for (;;) {
            if (std::optional<Node> sibling = next_sibling(*node)) {
                node = std::move(sibling);
                break;
            }
            if (parents.empty()) return std::nullopt;
            node = std::move(parents.back());
            parents.pop_back();
        }
    }
    return std::nullopt;
}

class WindowsAddressBar final : public AddressBar {
  public:
    // Turns an address bar's text into a page address, or none.
    using Normalizer = std::function<std::optional<std::string>(std::string_view text)>;

    explicit WindowsAddressBar(Normalizer normalize,
                               std::chrono::milliseconds limit = std::chrono::seconds(2));

    // Any thread, also several at once (the reads take turns on the worker); blocks at most
    // about `limit`.
    std::optional<std::string> address_bar_url(const OpenWindow& window) const override;

  private:
    Normalizer m_normalize;
    std::chrono::milliseconds m_limit;
    mutable ComWorker m_worker;
};

}  // namespace vantorel
