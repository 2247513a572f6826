// Reading settings from a JSON value the page sent, already parsed by the bridge. The value's
// objects visit their keys in ascending byte order and hold each key once, so there is no
// duplicate check here; members with unknown keys are passed over unread.

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "settings/reader_messages.hpp"
#include "settings/record_fields.hpp"
#include "settings/settings_reader.hpp"

namespace vantorel {

namespace {

using nlohmann::json;
using settings_detail::RecordFields;
using settings_detail::SettingsRecord;

// Reads a parsed JSON value into typed settings through overloads of read, chosen by the target's
// type. A failure stores its message in m_error and returns false, and every caller returns false
// at once, so error() holds the message of the failure that ended the read.
class ValueReader {
  public:
    const std::string& error() const { return m_error; }

    bool read(const json& value, std::string& out) {
        if (!value.is_string()) return type_error(value, "a string");
        out = value.get_ref<const std::string&>();
        return true;
    }

    bool read(const json& value, bool& out) {
        if (!value.is_boolean()) return type_error(value, "a boolean");
        out = value.get<bool>();
        return true;
    }

    template <typename Unsigned>
    bool read_unsigned(const json& value, Unsigned& out, std::string_view expected) {
        std::uint64_t number = 0;
        // A non-negative integer is checked first as unsigned and then as signed. For example, -1
        // is a value error, while 2.5 or "7" is a type error.
        if (value.is_number_unsigned()) {
            number = value.get<std::uint64_t>();
        } else if (value.is_number_integer()) {
            const auto signed_number = value.get<std::int64_t>();
            if (signed_number < 0) return value_error(value, expected);
            number = static_cast<std::uint64_t>(signed_number);
        } else {
            return type_error(value, expected);
        }
        // Out-of-range numbers are refused rather than wrapped. For example, 4294967296 read as
        // u32 is above 4294967295 and gives a value error.
        if (number > std::numeric_limits<Unsigned>::max()) return value_error(value, expected);
        out = static_cast<Unsigned>(number);
        return true;
    }

    bool read(const json& value, std::uint64_t& out) { return read_unsigned(value, out, "u64"); }
    bool read(const json& value, std::uint32_t& out) { return read_unsigned(value, out, "u32"); }

    template <typename Element>
    bool read(const json& value, std::vector<Element>& out) {
        if (!value.is_array()) return type_error(value, "a sequence");
        // On failure the vector keeps the elements read before the failing item.
        out.clear();
        out.reserve(value.size());
        for (const json& item : value) {
            Element element{};
            // The first element that fails ends the whole sequence, and its message is the one
            // kept.
            if (!read(item, element)) return false;
            out.push_back(std::move(element));
        }
        return true;
    }

    bool read(const json& value, std::optional<MovieNow>& out) {
        // Null clears the optional. Any other value must read as a whole MovieNow record; on
        // failure the optional stays engaged with whatever was read before the error.
        if (value.is_null()) {
            out.reset();
            return true;
        }
        out.emplace();
        return read(value, *out);
    }

    template <SettingsRecord Record>
    bool read(const json& value, Record& out) {
        if (value.is_object()) {
            // Fields whose keys the object lacks keep these missing-key values.
            out = settings_detail::missing_key_values<Record>();
            return read_members(value, out);
        }
        // In the array form, elements fill fields in the order for_each_field visits them.
        if (value.is_array()) {
            out = settings_detail::missing_key_values<Record>();
            return read_elements(value, out);
        }
        return type_error(value, RecordFields<Record>::expected);
    }

  private:
    template <typename Record>
    bool read_members(const json& value, Record& out) {
        // Keys that match no field get no read and so are skipped.
        for (auto member = value.begin(); member != value.end(); ++member) {
            const std::string& key = member.key();
            bool good = true;
            // The callback returns true for fields with other keys and false once it has read the
            // matching one. Only the result of that read is kept in good.
            settings_detail::for_each_field<Record>([&](const auto& field, auto) {
                if (key != field.key) return true;
                good = read(member.value(), out.*field.member);
                return false;
            });
            if (!good) return false;
        }
        return true;
    }

    template <typename Record>
    bool read_elements(const json& value, Record& out) {
        std::size_t index = 0;
        const bool good = settings_detail::for_each_field<Record>([&](const auto& field, auto) {
            // A short array leaves the remaining fields at their missing-key values. For example,
            // two elements for three fields leave the third unread.
            if (index == value.size()) return true;
            return read(value[index++], out.*field.member);
        });
        if (!good) return false;
        // The length is checked only after the elements are read, so an element's own error is
        // reported first. For example, four elements for three fields read three and then fail
        // with "invalid length 4".
        if (value.size() > settings_detail::field_count<Record>) {
            m_error = "invalid length " + std::to_string(value.size()) +
                      ", expected fewer elements in array";
            return false;
        }
        return true;
    }

    bool type_error(const json& value, std::string_view expected) {
        m_error =
            settings_detail::invalid_type(settings_detail::describe_json_value(value), expected);
        return false;
    }

    bool value_error(const json& value, std::string_view expected) {
        m_error =
            settings_detail::invalid_value(settings_detail::describe_json_value(value), expected);
        return false;
    }

    std::string m_error;
};

}  // namespace

// A fresh reader per call means no earlier error message carries over.
Result<Settings> settings_from_value(const nlohmann::json& value) {
    ValueReader reader;
    Settings settings;
    if (!reader.read(value, settings)) return fail(reader.error());
    return settings;
}

Result<std::optional<MovieNow>> movie_now_from_value(const nlohmann::json& value) {
    ValueReader reader;
    std::optional<MovieNow> movie;
    if (!reader.read(value, movie)) return fail(reader.error());
    return movie;
}

}  // namespace vantorel
