#pragma once
// Fakes of the shell's tray, main window and event loop that record what was asked of them, and
// a settings store over a real configuration folder of its own, for the tray's and the
// commands' tests.

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/refresh_flag.hpp"
#include "fakes/fixed_app_dirs.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/app_dirs.hpp"
#include "platform/event_loop.hpp"
#include "platform/files.hpp"
#include "platform/tray.hpp"
#include "platform/web_window.hpp"
#include "settings/settings_store.hpp"

namespace vantorel::testing {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path, std::uintmax_t{1} << 30);
    return bytes && *bytes ? std::move(**bytes) : std::string();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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
    void post_message(std::string, PageLoads::Load) override {}
    void set_message_handler(std::function<void(PageMessage)>) override {}
    void set_close_handler(std::function<CloseDecision()>) override {}

    std::vector<std::string> actions;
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

// A settings store over a configuration folder of its own, counting the "settings" events and
// tray refreshes it announces. `refresh_tray` runs as the store's tray hook when set.
class StoreFixture {
  public:
    explicit StoreFixture(SettingsStoreOptions options = {})
        : m_dirs(m_temp.path() / "config"),
          m_store(m_dirs, m_flag,
                  SettingsHooks{[this](const std::string& json) {
                                    std::lock_guard lock(m_mutex);
                                    m_events.push_back(json);
                                },
                                [this] {
                                    if (refresh_tray) refresh_tray();
                                },
                                {}},
                  options) {
        m_flag.take();
    }

    SettingsStore& store() { return m_store; }
    RefreshFlag& flag() { return m_flag; }
    std::filesystem::path folder() const { return m_temp.path(); }
    std::filesystem::path settings_file() const {
        return m_temp.path() / "config" / "settings.json";
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // Makes every later write of settings.json fail: a file stands where the configuration
    // folder should be ("Not a directory").
    void block_writes() const {
        std::filesystem::remove_all(m_temp.path() / "config");
        write_file(m_temp.path() / "config", "not a folder");
    }

    std::function<void()> refresh_tray;

  private:
    TempDir m_temp;
    FixedAppDirs m_dirs;
    RefreshFlag m_flag;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    SettingsStore m_store;
};

}  // namespace vantorel::testing
