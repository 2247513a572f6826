#include "platform/windows/address_bar_windows.hpp"

#include "platform/windows/win32_windows.hpp"

#include <oleauto.h>
#include <uiautomation.h>
#include <wrl/client.h>

#include <cstdint>
#include <utility>

#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

namespace {

using Microsoft::WRL::ComPtr;
using Element = ComPtr<IUIAutomationElement>;

// A BSTR of ours, freed once.
class OwnedBstr {
  public:
    OwnedBstr() = default;
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    ~OwnedBstr() { SysFreeString(m_string); }

    BSTR* put() {
        SysFreeString(std::exchange(m_string, nullptr));
        return &m_string;
    }
    std::string text() const {
        if (m_string == nullptr) return {};
        return narrow(std::wstring_view(m_string, SysStringLen(m_string)));
    }

  private:
    BSTR m_string = nullptr;
};

std::optional<std::string> read_address_bar(HWND window, ComWorker::Clock::time_point deadline) {
    ComPtr<IUIAutomation> automation;
    if (FAILED(CoCreateInstance(__uuidof(CUIAutomation), nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&automation)))) {
        return std::nullopt;
    }
    Element root;
    if (FAILED(automation->ElementFromHandle(window, &root)) || !root) return std::nullopt;
    ComPtr<IUIAutomationTreeWalker> walker;
    if (FAILED(automation->get_ControlViewWalker(&walker)) || !walker) return std::nullopt;

    const auto first_child = [&](const Element& element) -> std::optional<Element> {
        Element child;
        if (FAILED(walker->GetFirstChildElement(element.Get(), &child)) || !child) {
            return std::nullopt;
        }
        return child;
    };
    const auto next_sibling = [&](const Element& element) -> std::optional<Element> {
        Element sibling;
        if (FAILED(walker->GetNextSiblingElement(element.Get(), &sibling)) || !sibling) {
            return std::nullopt;
        }
        return sibling;
    };
    const auto is_edit = [](const Element& element) {
        CONTROLTYPEID type = 0;
        return SUCCEEDED(element->get_CurrentControlType(&type)) && type == UIA_EditControlTypeId;
    };
    WalkBounds bounds;
    bounds.deadline = deadline;
    const std::optional<Element> edit =
        find_first_below(root, first_child, next_sibling, is_edit, bounds);
    if (!edit) return std::nullopt;

    ComPtr<IUIAutomationValuePattern> value;
    if (FAILED((*edit)->GetCurrentPatternAs(UIA_ValuePatternId, IID_PPV_ARGS(&value))) || !value) {
        return std::nullopt;
    }
    OwnedBstr text;
    if (FAILED(value->get_CurrentValue(text.put()))) return std::nullopt;
    return text.text();
}

}  // namespace

WindowsAddressBar::WindowsAddressBar(Normalizer normalize, std::chrono::milliseconds limit)
    : m_normalize(std::move(normalize)), m_limit(limit) {}

std::optional<std::string> WindowsAddressBar::address_bar_url(const OpenWindow& window) const {
    if (window.window == 0) return std::nullopt;
    const auto handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window.window));
    // The walk stops at three quarters of the limit, so that the value of an edit found by
    // then still reaches the caller.
    const auto started = ComWorker::Clock::now();
    const auto walk_deadline = started + m_limit * 3 / 4;
    std::optional<std::optional<std::string>> text = m_worker.run<std::optional<std::string>>(
        [handle, walk_deadline] { return read_address_bar(handle, walk_deadline); },
        started + m_limit);
    if (!text || !*text) return std::nullopt;
    return m_normalize(**text);
}

}  // namespace vantorel
