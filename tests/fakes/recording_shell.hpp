#pragma once
// Fakes of the platform's tray, main window, event loop and link opener, as the tray, the
// shell and the commands use them: each records what it was asked.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_loop.hpp"
#include "platform/tray.hpp"
#include "platform/url_opener.hpp"
#include "platform/web_window.hpp"

namespace vantorel::testing {

class FakeTray final : public Tray {
  public:
    const std::string& id() const override { return m_id; }
    void set_menu(Menu menu) override {
        std::lock_guard lock(m_mutex);
        m_menus.push_back(std::move(menu));
    }
    void set_tooltip(std::string) override {}
    bool is_shown() const override { return shown; }
    void set_menu_handler(std::function<void(const std::string&)> handler) override {
        on_menu = std::move(handler);
    }
    void set_click_handler(std::function<void()> handler) override {
        on_click = std::move(handler);
    }

    std::vector<Menu> menus() const {
        std::lock_guard lock(m_mutex);
        return m_menus;
    }

    std::function<void(const std::string&)> on_menu;
    std::function<void()> on_click;
    bool shown = true;

  private:
    std::string m_id = "main";
    mutable std::mutex m_mutex;
    std::vector<Menu> m_menus;
};

// The window "main": what it was asked to do in `actions` ("show", "minimize", ...), each
// message posted to its page in `messages`; shown or hidden as it was last asked.
class FakeWindow final : public WebWindow {
  public:
    const std::string& label() const override { return m_label; }
    void show() override {
        actions.push_back("show");
        visible = true;
    }
    void hide() override {
        actions.push_back("hide");
        visible = false;
    }
    void minimize() override { actions.push_back("minimize"); }
    void toggle_maximize() override { actions.push_back("toggle_maximize"); }
    void start_dragging() override { actions.push_back("start_dragging"); }
    void request_close() override { actions.push_back("request_close"); }
    bool is_visible() const override { return visible; }
    PageLoads::Load page_load() const override { return 0; }
    void post_message(std::string message, PageLoads::Load) override {
        messages.push_back(std::move(message));
    }
    void set_message_handler(std::function<void(PageMessage)>) override {}
    void set_close_handler(std::function<CloseDecision()>) override {}

    std::vector<std::string> actions;
    std::vector<std::string> messages;
    bool visible = false;

  private:
    std::string m_label = "main";
};

class FakeEventLoop final : public EventLoop {
  public:
    int run() override { return exit_code.value_or(0); }
    void exit(int code) override {
        if (!exit_code) exit_code = code;
        ++exit_requests;
    }
    void add_exit_hook(std::function<void()>) override {}

    std::optional<int> exit_code;
    int exit_requests = 0;
};

// Records each link it is asked to open, in `opened`; fails every one with `failure` while
// that is set.
class RecordingOpener final : public UrlOpener {
  public:
    Result<void> open_url(std::string_view url) override {
        opened.emplace_back(url);
        if (failure) return fail(*failure);
        return ok();
    }

    std::vector<std::string> opened;
    std::optional<std::string> failure;
};

}  // namespace vantorel::testing
