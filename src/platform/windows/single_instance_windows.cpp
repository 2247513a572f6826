#include "platform/windows/single_instance_windows.hpp"

#include <sddl.h>

#include <chrono>
#include <deque>
#include <exception>
#include <iostream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/windows/utf16_windows.hpp"

namespace vantorel {

namespace {

// A later launch waits this long for a running instance that holds the mutex but has no window
// yet (it is still starting): 40 tries, 25 ms apart.
constexpr int find_attempts = 40;
constexpr auto find_pause = std::chrono::milliseconds(25);
constexpr UINT send_timeout_ms = 10'000;
// Tells the window to pass on the hand-overs it has taken.
constexpr UINT deliver_message = WM_APP + 20;

// The user a process runs as, as a SID in text form; empty when it cannot be read.
std::wstring process_user(DWORD pid) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return {};
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(process.get(), TOKEN_QUERY, &raw_token)) return {};
    UniqueHandle token(raw_token);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<std::byte> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(user->User.Sid, &text)) return {};
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

// The running instance's window of this user: a window of the class and title whose process runs
// as the same user as this one.
HWND find_own_users_window(const SingleInstanceNames& names) {
    const std::wstring own_user = process_user(GetCurrentProcessId());
    if (own_user.empty()) return nullptr;
    HWND candidate = nullptr;
    while ((candidate = FindWindowExW(nullptr, candidate, names.window_class.c_str(),
                                      names.window_title.c_str())) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(candidate, &pid);
        if (pid != 0 && pid != GetCurrentProcessId() && process_user(pid) == own_user) {
            return candidate;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<Handover> read_handover(std::uint32_t tag, std::string_view data) {
    char separator = '\0';
    if (tag == handover_tag_bars) {
        separator = '|';
        data = data.substr(0, data.find('\0'));
    } else if (tag != handover_tag) {
        return std::nullopt;
    }
    return decode_handover(data, separator);
}

SingleInstanceNames single_instance_names(std::string_view identifier) {
    const std::wstring base = widen(identifier);
    return {base + L"-sim", base + L"-sic", base + L"-siw"};
}

WindowsSingleInstance::WindowsSingleInstance(std::string identifier)
    : m_names(single_instance_names(identifier)) {}

WindowsSingleInstance::~WindowsSingleInstance() { release(); }

void WindowsSingleInstance::release() {
    // The window first, so no later launch finds it after the mutex is free.
    m_window = OwnWindow();
    if (m_mutex != nullptr) {
        ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
        m_mutex = nullptr;
    }
}

Result<InstanceRole> WindowsSingleInstance::claim(
    const Handover& own_launch, std::function<void(Handover)> on_second_instance) {
    SetLastError(ERROR_SUCCESS);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, m_names.mutex.c_str());
    const DWORD error = GetLastError();
    if (mutex == nullptr && error != ERROR_ACCESS_DENIED) {
        return last_windows_error("Cannot create the single-instance mutex");
    }
    // Taken: by an instance of this user (it already existed), or of another user of this
    // session (access denied), whose window the search below passes over.
    if (mutex == nullptr || error == ERROR_ALREADY_EXISTS) {
        if (mutex != nullptr) CloseHandle(mutex);
        return hand_over(own_launch);
    }
    m_mutex = mutex;

    struct Inbox {
        std::deque<Handover> waiting;
        std::function<void(Handover)> deliver;
    };
    auto inbox = std::make_shared<Inbox>();
    inbox->deliver = std::move(on_second_instance);

    OwnWindowOptions options;
    options.class_name = m_names.window_class;
    options.title = m_names.window_title;
    options.style = WS_POPUP;
    options.extended_style = WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE;
    auto window = OwnWindow::create(
        options, [inbox](HWND own, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
            if (message == WM_COPYDATA) {
                const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
                if (data == nullptr || data->cbData > handover_size_limit) return FALSE;
                std::string_view bytes;
                if (data->lpData != nullptr) {
                    bytes = std::string_view(static_cast<const char*>(data->lpData), data->cbData);
                }
                auto handover = read_handover(static_cast<std::uint32_t>(data->dwData), bytes);
                if (!handover) return FALSE;
                // The sender waits until this returns: the hand-over is passed on from the loop.
                inbox->waiting.push_back(std::move(*handover));
                PostMessageW(own, deliver_message, 0, 0);
                return TRUE;
            }
            // The uninstaller and the installer ask the running program to quit this way: it
            // ends as its tray menu's Quit ends it, through the loop, and the window stays
            // until then.
            if (message == WM_CLOSE) {
                PostQuitMessage(0);
                return 0;
            }
            if (message == deliver_message) {
                while (!inbox->waiting.empty()) {
                    Handover handover = std::move(inbox->waiting.front());
                    inbox->waiting.pop_front();
                    if (inbox->deliver) inbox->deliver(std::move(handover));
                }
                return 0;
            }
            return std::nullopt;
        });
    if (!window) {
        release();
        return std::move(window).error();
    }
    m_window = std::move(*window);
    // A launch of this user at another integrity level (one run as administrator) may still
    // hand over.
    ChangeWindowMessageFilterEx(m_window.get(), WM_COPYDATA, MSGFLT_ALLOW, nullptr);
    return InstanceRole::first;
}

Result<InstanceRole> WindowsSingleInstance::hand_over(const Handover& own_launch) const {
    HWND target = nullptr;
    for (int attempt = 0; attempt < find_attempts; ++attempt) {
        target = find_own_users_window(m_names);
        if (target != nullptr) break;
        std::this_thread::sleep_for(find_pause);
    }
    if (target == nullptr) return InstanceRole::not_reached;

    DWORD pid = 0;
    GetWindowThreadProcessId(target, &pid);
    // The running instance shows its window, which Windows allows only to the process that
    // has the foreground now (this one, just started) or one it hands the right to.
    AllowSetForegroundWindow(pid);
    const std::string message = encode_handover(own_launch);
    COPYDATASTRUCT data{};
    data.dwData = handover_tag;
    data.cbData = static_cast<DWORD>(message.size());
    data.lpData = const_cast<char*>(message.data());
    DWORD_PTR reply = 0;
    const LRESULT sent =
        SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                            send_timeout_ms, &reply);
    return sent != 0 && reply != FALSE ? InstanceRole::handed_over : InstanceRole::not_reached;
}

}  // namespace vantorel
