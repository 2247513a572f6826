/*
 * Reads a page call's named arguments from its JSON args and turns every problem into one error
 * text of the form "invalid args `key` for command `name`: reason". look_up classes a key as
 * missing, a value, or unusable because the whole payload is bytes. Each typed reader checks bytes
 * first, then missing (and null for the optional readers), then the type. Settings and movie
 * values go through the settings reader's parsers, whose messages become the reason.
 */
#include "commands/command_arguments.hpp"

#include <limits>

#include "settings/reader_messages.hpp"
#include "settings/settings_reader.hpp"

namespace vantorel {

namespace {

using nlohmann::json;

// Where a key stands in the call's arguments.
struct Lookup {
    // Missing covers both an absent key and args that are neither an object nor bytes; value
    // points into call.args and is valid only while the call lives.
    enum class Kind { missing, bytes, value };
    Kind kind = Kind::missing;
    const json* value = nullptr;
};

Lookup look_up(const PageCall& call, std::string_view key) {
    // Checked first, so every key of a bytes call gets the bytes error rather than a missing-key
    // error.
    if (call.args.is_binary()) return {Lookup::Kind::bytes, nullptr};
    if (!call.args.is_object()) return {};
    const auto found = call.args.find(std::string(key));
    if (found == call.args.end()) return {};
    return {Lookup::Kind::value, &*found};
}

Error argument_error(const PageCall& call, std::string_view key, std::string_view reason) {
    return fail(invalid_args_text(key, call.name, reason));
}

// The reason repeats the command and key, e.g. "invalid args `query` for command `movie_search`:
// command movie_search missing required key query".
Error missing_key(const PageCall& call, std::string_view key) {
    std::string reason = "command " + call.name + " missing required key ";
    reason.append(key);
    return argument_error(call, key, reason);
}

Error bytes_payload(const PageCall& call, std::string_view key) {
    std::string reason = "command " + call.name + " expected a value for key ";
    reason.append(key).append(" but the IPC call used a bytes payload");
    return argument_error(call, key, reason);
}

Error type_error(const PageCall& call, std::string_view key, const json& value,
                 std::string_view wanted) {
    return argument_error(
        call, key,
        settings_detail::invalid_type(settings_detail::describe_json_value(value), wanted));
}

// The number of a key that is there and not null.
Result<std::uint64_t> read_u64(const PageCall& call, std::string_view key, const json& value) {
    // Unsigned numbers pass as they are; a negative integer such as -1 is a value error, while
    // floats, strings and null are type errors.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0) {
            return argument_error(
                call, key,
                settings_detail::invalid_value(settings_detail::describe_json_value(value), "u64"));
        }
        return static_cast<std::uint64_t>(number);
    }
    return type_error(call, key, value, "u64");
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

Result<std::string> text_argument(const PageCall& call, std::string_view key) {
    const Lookup found = look_up(call, key);
    if (found.kind == Lookup::Kind::bytes) return bytes_payload(call, key);
    if (found.kind == Lookup::Kind::missing) return missing_key(call, key);
    if (!found.value->is_string()) return type_error(call, key, *found.value, "a string");
    return found.value->get<std::string>();
}

Result<std::optional<std::string>> optional_text_argument(const PageCall& call,
                                                          std::string_view key) {
    const Lookup found = look_up(call, key);
    if (found.kind == Lookup::Kind::bytes) return bytes_payload(call, key);
    // For the optional readers a null value counts as absent.
    if (found.kind == Lookup::Kind::missing || found.value->is_null()) {
        return std::optional<std::string>();
    }
    if (!found.value->is_string()) return type_error(call, key, *found.value, "a string");
    return std::optional(found.value->get<std::string>());
}

Result<std::uint64_t> u64_argument(const PageCall& call, std::string_view key) {
    const Lookup found = look_up(call, key);
    if (found.kind == Lookup::Kind::bytes) return bytes_payload(call, key);
    if (found.kind == Lookup::Kind::missing) return missing_key(call, key);
    return read_u64(call, key, *found.value);
}

Result<std::optional<std::uint64_t>> optional_u64_argument(const PageCall& call,
                                                           std::string_view key) {
    const Lookup found = look_up(call, key);
    if (found.kind == Lookup::Kind::bytes) return bytes_payload(call, key);
    if (found.kind == Lookup::Kind::missing || found.value->is_null()) {
        return std::optional<std::uint64_t>();
    }
    Result<std::uint64_t> number = read_u64(call, key, *found.value);
    if (!number) return number.error();
    return std::optional(*number);
}

Result<Settings> settings_argument(const PageCall& call, std::string_view key) {
    const Lookup found = look_up(call, key);
    if (found.kind == Lookup::Kind::bytes) return bytes_payload(call, key);
    if (found.kind == Lookup::Kind::missing) return missing_key(call, key);
    Result<Settings> settings = settings_from_value(*found.value);
    // The settings parser's message becomes the reason, under the general prefix.
    if (!settings) return argument_error(call, key, settings.error().message);
    return settings;
}

Result<std::optional<MovieNow>> optional_movie_argument(const PageCall& call,
                                                        std::string_view key) {
    const Lookup found = look_up(call, key);
    if (found.kind == Lookup::Kind::bytes) return bytes_payload(call, key);
    // Only an absent key gives none here; a null value is handed to movie_now_from_value.
    if (found.kind == Lookup::Kind::missing) return std::optional<MovieNow>();
    Result<std::optional<MovieNow>> movie = movie_now_from_value(*found.value);
    if (!movie) return argument_error(call, key, movie.error().message);
    return movie;
}

}  // namespace vantorel
