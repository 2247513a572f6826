#include "commands/backup_file.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/utf8.hpp"
#include "i18n/translate.hpp"
#include "platform/files.hpp"
#include "settings/settings.hpp"

namespace vantorel {

namespace {

namespace fs = std::filesystem;

// Walks a JSON document without building it and stops at the first sign of settings.
class SettingsKeyFinder final : public nlohmann::json_sax<nlohmann::json> {
  public:
    bool found() const { return m_found; }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }

    bool start_object(std::size_t) override {
        if (!value()) return false;
        if (m_depth == 0) m_root_is_object = true;
        ++m_depth;
        return true;
    }
    bool key(string_t& key) override {
        const std::span<const std::string_view> keys = settings_keys();
        if (m_depth == 1 && m_root_is_object &&
            std::find(keys.begin(), keys.end(), key) != keys.end()) {
            m_found = true;
            return false;
        }
        return true;
    }
    bool end_object() override {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override {
        if (!value()) return false;
        ++m_depth;
        return true;
    }
    bool end_array() override {
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    // Any element directly inside a root array: the array form of the settings.
    bool value() {
        if (m_depth == 1 && !m_root_is_object) {
            m_found = true;
            return false;
        }
        return true;
    }

    int m_depth = 0;
    bool m_root_is_object = false;
    bool m_found = false;
};

}  // namespace

fs::path path_from_utf8(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

Result<void> write_backup(const fs::path& path, std::string_view document) {
    return write_file_atomically(path, document, true);
}

Result<std::string> read_backup(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A path that cannot be looked at is left to the read below, which words the system's error.
    if (!error) {
        if (fs::is_regular_file(status)) {
            const std::uintmax_t size = fs::file_size(path, error);
            // Our own backups are a few kilobytes; anything this large was never one, and the
            // refusal keeps the window from reading it into memory.
            if (!error && size > max_backup_bytes) {
                return fail(translate("That file isn't a Vantorel backup"));
            }
        } else if (fs::exists(status) && !fs::is_directory(status)) {
            // A pipe would block the window until something writes to it, a device may never end.
            return fail(translate("That file isn't a Vantorel backup"));
        }
    }
    Result<std::optional<std::string>> bytes = read_whole_file(path, max_backup_bytes);
    if (!bytes) return bytes.error();
    if (!bytes->has_value()) return fail(os_error_text(ENOENT));
    std::string text = std::move(**bytes);
    if (!utf8::is_valid(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

bool holds_settings_keys(std::string_view document) {
    SettingsKeyFinder finder;
    nlohmann::json::sax_parse(document.begin(), document.end(), &finder);
    return finder.found();
}

}  // namespace vantorel
