#pragma once
// What the page and the program say to each other through the window, the same on every
// system: the page's side is web/src/bridge.ts, the window only carries the texts.
//
//   A call, page to program:  {"secret": s, "id": n, "name": "...", "args": {...}}
//       (the id before the name and the arguments: a message too large to read whole is
//       refused by the id read from its start).
//   Its reply, program to page: {"kind": "reply", "id": n, "ok": value}
//                            or {"kind": "reply", "id": n, "error": "text"}
//   An event, program to page:  {"kind": "event", "event": "...", "payload": value}
//
// The secret is made once per run and given only to the program's own page in the top frame;
// a call without it is refused, so that no other document reaches a command.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands/page_call.hpp"
#include "platform/web_window.hpp"

namespace vantorel {

// The largest message the page may send: a whole settings document (at most 16 MiB as
// settings.json, less in the compact form the page sends) with its call around it.
inline constexpr std::size_t max_page_message_bytes = 16 * 1024 * 1024;

// No command or shell operation has a longer name; a call naming a longer one is refused.
inline constexpr std::size_t max_call_name_bytes = 64;

// The refusal of a message larger than max_page_message_bytes.
inline constexpr std::string_view page_message_too_large = "The call is too large";

// The refusal of a numbered message that is no JSON text.
inline constexpr std::string_view page_message_not_json = "The call is not valid JSON";

// The largest call number a page's script can send: past it the script's numbers skip
// integers, so a larger number is no call of the page's and gets no answer (nor does one below
// its negative).
inline constexpr std::int64_t max_page_call_id = (std::int64_t{1} << 53) - 1;

// A new secret for the page: 256 random bits as hexadecimal text.
std::string make_page_secret();

// Pure: `name` as a refusal quotes it: whole up to max_call_name_bytes, else its first
// characters that fit (never part of one) and "…", so that a refusal never echoes a name
// of any length back to the page. Ill-formed UTF-8 comes out with U+FFFD.
std::string quoted_call_name(std::string_view name);

// Pure: the refusal of a call by its name, none for a name that may go on to the router (one
// no longer than max_call_name_bytes): "Command {quoted name} not found".
std::optional<std::string> refused_call_name(std::string_view name);

// Pure: what one message of the page (its text) asks, checked against the page's `secret`.
// An escape of a lone UTF-16 surrogate ("\ud800", as a script writes one) reads as U+FFFD, as
// browsers turn lone surrogates into UTF-8; a text that still is no JSON is refused by the call
// number read from its start.
struct IgnoredMessage {};  // nothing to answer: no call number, or not a call
struct RefusedCall {
    std::int64_t id = 0;
    std::string text;
};
struct AcceptedCall {
    std::int64_t id = 0;
    std::string name;
    nlohmann::json args = nlohmann::json::object();
};
std::variant<IgnoredMessage, RefusedCall, AcceptedCall> read_page_message(std::string_view text,
                                                                          std::string_view secret);

// Pure: the messages to the page: a call's reply (`body` is JSON text when `ok`, else the error
// text) and an event (none when `payload_json` is no JSON). Values go on as written: an
// object's keys keep their order.
std::string reply_message(std::int64_t id, bool ok, std::string_view body);
std::optional<std::string> event_message(std::string_view event, std::string_view payload_json);

// Reads every message of `window`'s page with `secret` and hands each accepted call to
// `on_call` (on the main thread, with the window's label); refusals are answered at once.
// Without `on_call` every call is answered "Command {name} not found".
void connect_page(WebWindow& window, std::string secret, std::function<void(PageCall)> on_call);

// Sends an event to `window`'s page as loaded now: every listener of `event` gets the value of
// the JSON text `payload_json`. Any thread; events keep their order. Dropped when that page
// has been replaced by then; a payload that is not JSON reaches no listener.
void emit_page_event(WebWindow& window, std::string_view event, std::string_view payload_json);

}  // namespace vantorel
