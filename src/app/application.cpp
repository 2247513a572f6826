#include "app/application.hpp"

#include <algorithm>
#include <utility>

#include "commands/page_commands.hpp"
#include "commands/settings_commands.hpp"
#include "tray/tray_handlers.hpp"

namespace vantorel {

bool starts_minimized(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), minimized_argument) != arguments.end();
}

Application::Application(AppContext context, Platform& platform, ApplicationOptions options)
    : m_context(std::move(context)),
      m_platform(platform),
      m_options(std::move(options)),
      // The snapshot is published on the engine thread with its lock held: both sinks only
      // hand the text to the main thread and return.
      m_shown(ShownSinks{
          [this](const std::string& payload) { emit_to_page("shown", payload); },
          [this](const std::string& tooltip) {
              m_platform.ui->post([this, tooltip] { show_tooltip(tooltip); });
          },
      }),
      // A change can come from the main thread (page, tray) or the engine thread (the movie
      // timer); the event goes out on the main thread in the order of the changes, and the
      // tray queues its new menu to the main thread itself.
      m_store(*platform.dirs, m_refresh_flag,
              SettingsHooks{
                  [this](const std::string& settings) { emit_to_page("settings", settings); },
                  [this] { refresh_tray_menu(m_main_tray, m_store, m_clock); },
                  // The tooltip says so while a change is not saved.
                  [this](bool unsaved) {
                      m_platform.ui->post([this, unsaved] {
                          m_settings_unsaved = unsaved;
                          if (m_tray) m_tray->set_tooltip(tray_tooltip_now());
                      });
                  },
              }),
      m_trakt(m_store, *platform.dirs, m_clock,
              TraktOptions{m_options.trakt_api, m_context.product_name, trakt_timeout}),
      m_catalog(CatalogOptions{m_options.catalog_api, m_context.product_name, catalog_timeout}),
      m_engine(EngineParts{
          m_store,
          m_refresh_flag,
          m_shown,
          *platform.process_table,
          *platform.idle_clock,
          ActivitySources{*platform.window_list, m_tabs, *platform.address_bar, m_page_images,
                          *platform.media, m_league, m_trakt},
          *platform.discord,
          *platform.process_standing,
          m_clock,
      }) {}

void Application::show_tooltip(std::string tooltip) {
    m_tooltip = std::move(tooltip);
    if (m_tray) m_tray->set_tooltip(tray_tooltip_now());
}

std::string Application::tray_tooltip_now() const {
    return tooltip_with_settings_state(m_tooltip.value_or(m_context.product_name),
                                       m_settings_unsaved);
}

void Application::emit_to_page(std::string event, std::string payload_json) {
    // The text goes to the page as it was written, its keys in record order.
    m_platform.ui->post([this, event = std::move(event), payload = std::move(payload_json)] {
        if (m_window) emit_page_event(*m_window, event, payload);
    });
}

Result<void> Application::start_engine() { return m_engine.start(); }

Result<void> Application::open_main_window(Desktop& desktop) {
    if (m_window) return ok();
    m_desktop = &desktop;
    // The store makes the configuration folder readable by the user alone; it must exist so
    // before the web view puts its data inside it. The start made it (make_config_folder); when
    // it cannot be made again since (a file came to stand in its place) the window opens all the
    // same: the page then keeps nothing, and every save says why.
    auto settings_file = m_store.settings_path();
    auto config_folder = settings_file ? Result<std::filesystem::path>(settings_file->parent_path())
                                       : m_platform.dirs->config_dir();
    if (!config_folder) return std::move(config_folder).error();
    WebWindowOptions options = m_context.main_window;
    if (m_context.default_window_icon) options.icon = *m_context.default_window_icon;
    options.files = std::move(m_context.page_files);
    options.secret = m_page_secret;
    options.data_directory = *config_folder / "webview";
    auto window = desktop.create_window(std::move(options), *m_platform.opener,
                                        m_platform.window_state.get());
    if (!window) return std::move(window).error();
    m_window = std::move(*window);

    m_commands = std::make_unique<CommandTable>(m_runtime);
    CommandParts command_parts{
        m_store,
        m_runtime,
        m_shown,
        m_refresh_flag,
        *m_platform.idle_clock,
        *m_platform.process_table,
        *m_platform.window_list,
        *m_platform.media,
        *m_window,
        desktop.loop(),
        m_clock,
        m_trakt,
        m_catalog,
        m_league,
        m_options.discord_api,
        [this] { return tray_shown(); },
    };
    if (auto added = add_page_commands(*m_commands, std::move(command_parts)); !added) {
        return added;
    }
    m_router = std::make_unique<PageRouter>(m_context.page_grants, [this](PageCall& call) {
        return m_commands->dispatch_command(call);
    });
    SignedUpdaterOptions updater_options;
    updater_options.endpoint = m_context.updater.endpoint;
    updater_options.public_key = m_context.updater.pubkey;
    updater_options.running_version = m_context.version;
    updater_options.platform_key = std::string(update_platform_key());
    updater_options.user_agent = m_context.product_name;
    updater_options.extra_ca_file = m_options.update_ca_file;
    // Beside settings.json: what an install was for must outlive the restart.
    updater_options.state_file = *config_folder / update_state_file_name;
    m_updater = std::make_unique<SignedUpdater>(std::move(updater_options),
                                                *m_platform.program_file, m_runtime);
    ShellParts shell_parts{
        *m_window,
        *m_platform.autostart,
        desktop.file_dialogs(),
        *m_platform.opener,
        *m_updater,
        [this] {
            m_restart_requested = true;
            m_desktop->loop().exit(0);
        },
        AppIdentity{m_context.product_name, m_context.version, m_context.identifier},
    };
    if (auto added = add_shell_operations(*m_router, std::move(shell_parts)); !added) {
        return added;
    }

    connect_page(*m_window, m_page_secret,
                 [this](PageCall call) { m_router->route(std::move(call)); });
    m_window->set_close_handler([this] { return on_window_event(); });
    return ok();
}

Result<void> Application::setup_app(Desktop& desktop) {
    if (m_set_up) return ok();
    if (!m_context.default_window_icon) return fail("app icon");

    if (!m_tray) {
        // The menu reads the settings first: a settings.json that cannot be read is said in the
        // tooltip from the start, not only once the store's word of it has come through the
        // main loop.
        Menu menu = current_tray_menu(m_store, m_clock);
        m_settings_unsaved = m_store.has_unsaved_change();
        auto tray = desktop.create_tray(TrayOptions{
            std::string(main_tray_id),
            m_context.product_name,
            *m_context.default_window_icon,
            tray_tooltip_now(),
            std::move(menu),
        });
        if (!tray) return std::move(tray).error();
        m_tray = std::move(*tray);
        m_main_tray.set(m_tray);
    }
    if (auto started = start_engine(); !started) return started;
    if (auto opened = open_main_window(desktop); !opened) return opened;
    // The tray's handlers need the window; no tray event can come between the tray's making
    // and this point, which all run in one go on the main thread.
    attach_tray_handlers(*m_tray, TrayParts{m_store, *m_window, desktop.loop(), m_clock});
    // A change that could not be saved gets a last try before the process ends with it.
    desktop.loop().add_exit_hook([this] { (void)m_store.save_unsaved(); });
    m_set_up = true;

    if (!starts_minimized(m_options.arguments) || m_show_when_set_up) show_main_window();
    return ok();
}

void Application::show_main_window() {
    if (m_window) vantorel::show_main_window(*m_window);
}

bool Application::tray_shown() const { return m_tray && m_tray->is_shown(); }

CloseDecision Application::on_window_event() {
    // A tray that came or went since the last close counts too.
    if (hides_on_close(m_store, tray_shown())) {
        m_window->hide();
        return CloseDecision::keep_open;
    }
    return CloseDecision::close;
}

void Application::on_second_instance(const Handover&) {
    // A launch that comes while this instance is still setting up is shown once it is.
    if (!m_set_up) m_show_when_set_up = true;
    show_main_window();
}

}  // namespace vantorel
