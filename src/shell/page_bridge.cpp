#include "shell/page_bridge.hpp"

#include <memory>
#include <random>
#include <utility>

#include "core/utf8.hpp"

namespace vantorel {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Texts the program wrote may hold bytes that are not UTF-8: they go out with U+FFFD.
std::string dumped(const ordered_json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool is_call_id(std::int64_t number) {
    return number >= -max_page_call_id && number <= max_page_call_id;
}

// The call number of a message's "id", none when it is none the page could have sent.
std::optional<std::int64_t> call_id(const json& field) {
    if (field.is_number_unsigned()) {
        const auto number = field.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(max_page_call_id)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (field.is_number_integer() && is_call_id(field.get<std::int64_t>())) {
        return field.get<std::int64_t>();
    }
    return std::nullopt;
}

// Reads no further than the top-level "id" of a message: enough to refuse one too large to
// read whole, or one that is no JSON past its start. The page's bridge writes the id before the
// call's name and arguments.
class CallIdReader final : public nlohmann::json_sax<json> {
  public:
    std::optional<std::int64_t> id;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t number) override {
        if (m_depth == 1 && m_at_id && is_call_id(number)) id = number;
        return value();
    }
    bool number_unsigned(number_unsigned_t number) override {
        if (m_depth == 1 && m_at_id && number <= static_cast<number_unsigned_t>(max_page_call_id)) {
            id = static_cast<std::int64_t>(number);
        }
        return value();
    }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        if (!value()) return false;
        ++m_depth;
        return true;
    }
    bool key(string_t& name) override {
        m_at_id = m_depth == 1 && name == "id";
        return true;
    }
    bool end_object() override { return --m_depth > 0; }
    bool start_array(std::size_t) override {
        if (!value()) return false;
        ++m_depth;
        return true;
    }
    bool end_array() override { return --m_depth > 0; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    // Whatever follows the id's value is not read.
    bool value() { return !(m_depth == 1 && m_at_id); }

    int m_depth = 0;
    bool m_at_id = false;
};

std::optional<std::int64_t> leading_call_id(std::string_view text) {
    CallIdReader reader;
    json::sax_parse(text, &reader);
    return reader.id;
}

// The value of the four hexadecimal digits at `at`, none when they are not four such digits.
std::optional<unsigned> hex_quad(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t index = at; index < at + 4; ++index) {
        const char digit = text[index];
        value <<= 4;
        if (digit >= '0' && digit <= '9') {
            value |= static_cast<unsigned>(digit - '0');
        } else if (digit >= 'a' && digit <= 'f') {
            value |= static_cast<unsigned>(digit - 'a' + 10);
        } else if (digit >= 'A' && digit <= 'F') {
            value |= static_cast<unsigned>(digit - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

// The UTF-16 unit of a "\uXXXX" escape at `at`, none when there is no such escape.
std::optional<unsigned> unicode_escape(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    return hex_quad(text, at + 2);
}

// A script's JSON.stringify writes a surrogate that has no partner as an escape of its own,
// which no UTF-8 text can hold and the JSON reader refuses: `text` with each such escape
// replaced by that of U+FFFD, none when it has none. A backslash outside a string makes no
// JSON either way, so every backslash here starts an escape.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
    constexpr std::string_view replacement = "\\ufffd";
    constexpr std::size_t escape_size = 6;
    std::optional<std::string> repaired;
    std::size_t copied = 0;  // text before this is in `repaired`
    std::size_t at = text.find('\\');
    while (at != std::string_view::npos) {
        std::size_t next = at + 2;  // past an escape of one character (\\ included)
        if (const auto unit = unicode_escape(text, at)) {
            next = at + escape_size;
            const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
            const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
            const auto partner = high ? unicode_escape(text, next) : std::nullopt;
            if (partner && *partner >= 0xDC00 && *partner <= 0xDFFF) {
                next += escape_size;
            } else if (high || low) {
                if (!repaired) repaired.emplace();
                repaired->append(text.substr(copied, at - copied));
                repaired->append(replacement);
                copied = next;
            }
        }
        at = next < text.size() ? text.find('\\', next) : std::string_view::npos;
    }
    if (repaired) repaired->append(text.substr(copied));
    return repaired;
}

// The window's answer to one message, as the reply to the call it carried.
class AnswerSink final : public ReplySink {
  public:
    AnswerSink(std::shared_ptr<MessageAnswer> answer, std::int64_t id)
        : m_answer(std::move(answer)), m_id(id) {}
    void deliver(bool ok, std::string body) override {
        m_answer->send(reply_message(m_id, ok, body));
    }

  private:
    std::shared_ptr<MessageAnswer> m_answer;
    std::int64_t m_id;
};

}  // namespace

std::string make_page_secret() {
    std::random_device random;
    std::string secret;
    constexpr const char* digits = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        auto word = random();
        for (int nibble = 0; nibble < 8; ++nibble) {
            secret += digits[word & 0xf];
            word >>= 4;
        }
    }
    return secret;
}

std::string quoted_call_name(std::string_view name) {
    std::string text = utf8::sanitize(name);
    if (text.size() <= max_call_name_bytes) return text;
    constexpr std::string_view ellipsis = "\u2026";
    // Whole characters only: the cut goes back to the start of the one it would split.
    std::size_t cut = max_call_name_bytes - ellipsis.size();
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += ellipsis;
    return text;
}

std::optional<std::string> refused_call_name(std::string_view name) {
    if (name.size() <= max_call_name_bytes) return std::nullopt;
    return "Command " + quoted_call_name(name) + " not found";
}

std::variant<IgnoredMessage, RefusedCall, AcceptedCall> read_page_message(std::string_view text,
                                                                          std::string_view secret) {
    if (text.size() > max_page_message_bytes) {
        if (const auto id = leading_call_id(text)) {
            return RefusedCall{*id, std::string(page_message_too_large)};
        }
        return IgnoredMessage{};
    }
    const std::optional<std::string> repaired = without_lone_surrogates(text);
    const std::string_view readable = repaired ? std::string_view(*repaired) : text;
    json message = json::parse(readable, nullptr, false);
    if (message.is_discarded()) {
        // A call waits for its answer: one that cannot be read is refused by its number.
        if (const auto id = leading_call_id(readable)) {
            return RefusedCall{*id, std::string(page_message_not_json)};
        }
        return IgnoredMessage{};
    }
    if (!message.is_object()) return IgnoredMessage{};
    const auto id_field = message.find("id");
    // Without its number the page could not tell which call an answer is for.
    if (id_field == message.end()) return IgnoredMessage{};
    const std::optional<std::int64_t> read_id = call_id(*id_field);
    if (!read_id) return IgnoredMessage{};
    const std::int64_t id = *read_id;
    const auto name = message.find("name");
    if (name == message.end() || !name->is_string()) {
        return RefusedCall{id, "Calls from this page are not allowed"};
    }
    const std::string command = name->get<std::string>();
    if (auto refused = refused_call_name(command)) return RefusedCall{id, std::move(*refused)};
    const auto secret_field = message.find("secret");
    if (secret_field == message.end() || !secret_field->is_string() ||
        secret_field->get_ref<const std::string&>() != secret) {
        return RefusedCall{id, "Command " + command + " not allowed by ACL"};
    }
    AcceptedCall call{id, command, json::object()};
    const auto args = message.find("args");
    if (args != message.end() && !args->is_null()) {
        if (!args->is_object()) {
            return RefusedCall{id, "invalid args `args` for command `" + command +
                                       "`: invalid type: " + args->type_name() +
                                       ", expected an object"};
        }
        call.args = std::move(*args);
    }
    return call;
}

std::string reply_message(std::int64_t id, bool ok, std::string_view body) {
    ordered_json reply{{"kind", "reply"}, {"id", id}};
    if (!ok) {
        reply["error"] = std::string(body);
        return dumped(reply);
    }
    // Read in order: a plain value would come out with its objects' keys sorted.
    ordered_json value = ordered_json::parse(body, nullptr, false);
    if (value.is_discarded()) {
        reply["error"] = "The command's reply is not valid JSON";
    } else {
        reply["ok"] = std::move(value);
    }
    return dumped(reply);
}

std::optional<std::string> event_message(std::string_view event, std::string_view payload_json) {
    // Bytes that are not UTF-8 in the program's texts come out as U+FFFD, not as a lost event.
    ordered_json payload = ordered_json::parse(utf8::sanitize(payload_json), nullptr, false);
    if (payload.is_discarded()) return std::nullopt;
    return dumped(ordered_json{
        {"kind", "event"}, {"event", std::string(event)}, {"payload", std::move(payload)}});
}

void connect_page(WebWindow& window, std::string secret, std::function<void(PageCall)> on_call) {
    window.set_message_handler([secret = std::move(secret), label = window.label(),
                                on_call = std::move(on_call)](PageMessage message) {
        auto read = read_page_message(message.text, secret);
        if (auto* refused = std::get_if<RefusedCall>(&read)) {
            message.answer->send(reply_message(refused->id, false, refused->text));
            return;
        }
        auto* accepted = std::get_if<AcceptedCall>(&read);
        if (accepted == nullptr) return;
        PageCall call;
        call.name = std::move(accepted->name);
        call.args = std::move(accepted->args);
        call.window_label = label;
        call.reply =
            PageReply(call.name, std::make_shared<AnswerSink>(message.answer, accepted->id));
        if (!on_call) {
            call.reply.reject("Command " + call.name + " not found");
            return;
        }
        on_call(std::move(call));
    });
}

void emit_page_event(WebWindow& window, std::string_view event, std::string_view payload_json) {
    auto message = event_message(event, payload_json);
    if (message) window.post_message(std::move(*message), window.page_load());
}

}  // namespace vantorel
