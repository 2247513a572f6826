// Reading settings from JSON text. A pull reader walks the text once and fills the records
// directly, so the first fault in reading order is the one reported, with its line and column,
// and values under unknown keys are checked for well-formedness without being kept.

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "settings/reader_messages.hpp"
#include "settings/record_fields.hpp"
#include "settings/settings_reader.hpp"

namespace vantorel {

namespace {

using settings_detail::RecordFields;
using settings_detail::SettingsRecord;

// Each container read into a field (an array or a record) takes one unit in enter() and gives it
// back in leave(), and enter() refuses once only one unit is left, so at most 127 containers can
// be open at once; this also bounds the recursion of the read overloads.
constexpr int nesting_budget = 128;

// A number as the text wrote it: a whole number that fits u64, a negative one that fits i64,
// or any other, read as floating point.
struct Number {
    // Only the member that `kind` names holds the value; the other two stay zero. A
    // negative_integer is never above zero: "-0" is read as negative_integer with value 0.
    enum class Kind { unsigned_integer, negative_integer, floating_point } kind;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    double float_value = 0;
};

// Walks the text through the raw pointers m_begin, m_pos and m_end, so the text must outlive the
// reader. Every step answers false (or -1) after recording the first fault in m_error, and callers
// stop at once, so no later fault overwrites it.
class TextReader {
  public:
    explicit TextReader(std::string_view text)
        : m_begin(text.data()), m_pos(text.data()), m_end(text.data() + text.size()) {}

    Result<Settings> read_document() {
        Settings settings;
        if (!read(settings)) return fail(m_error);
        skip_whitespace();
        if (m_pos != m_end) {
            ++m_pos;
            return fail(located("trailing characters"));
        }
        return settings;
    }

  private:
    // ---- errors -------------------------------------------------------------------------

    // The message with the position of the last byte read: the line counts from 1, the column
    // is the number of bytes from the line's start up to and including that byte.
    std::string located(std::string_view message) const {
        std::size_t line = 1;
        std::size_t column = 0;
        if (m_pos > m_begin) {
            const char* failing = m_pos - 1;
            const char* line_start = m_begin;
            for (const char* p = m_begin; p < failing; ++p) {
                if (*p == '\n') {
                    ++line;
                    line_start = p + 1;
                }
            }
            column = static_cast<std::size_t>(failing - line_start) + 1;
        }
        return std::string(message) + " at line " + std::to_string(line) + " column " +
               std::to_string(column);
    }

    // Callers step m_pos past the offending byte before calling this, so the reported position
    // names that byte rather than the one before it.
    bool fail_here(std::string_view message) {
        m_error = located(message);
        return false;
    }

    // A fault found at the end of the text is placed at its last byte.
    bool fail_at_end(std::string_view message) {
        m_pos = m_end;
        return fail_here(message);
    }

    // The same, for the walkers that answer -1 on an error.
    int fail_here_code(std::string_view message) {
        fail_here(message);
        return -1;
    }

    int fail_at_end_code(std::string_view message) {
        fail_at_end(message);
        return -1;
    }

    // ---- lexing -------------------------------------------------------------------------

    void skip_whitespace() {
        while (m_pos != m_end &&
               (*m_pos == ' ' || *m_pos == '\n' || *m_pos == '\t' || *m_pos == '\r')) {
            ++m_pos;
        }
    }

    // Bytes are widened as unsigned, 0 to 255, so -1 can only mean the end and never a byte of
    // 0x80 or above.
    int peek() const { return m_pos == m_end ? -1 : static_cast<unsigned char>(*m_pos); }

    // Callers choose the word by its first byte alone, so "nul" at the end of the text is an EOF
    // error, while "nulx" is "expected ident" placed at the x.
    bool read_literal(std::string_view word) {
        for (const char expected : word) {
            if (m_pos == m_end) return fail_at_end("EOF while parsing a value");
            if (*m_pos++ != expected) return fail_here("expected ident");
        }
        return true;
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The digits are taken most significant first: "00e9" gives 0xE9. A bad digit is consumed
    // before it is reported, so the position names it.
    bool read_hex4(std::uint32_t& unit) {
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            if (m_pos == m_end) return fail_at_end("EOF while parsing a string");
            const int digit = hex_digit(*m_pos++);
            if (digit < 0) return fail_here("unexpected end of hex escape");
            unit = (unit << 4) | static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    bool read_escape(std::string& out) {
        if (m_pos == m_end) return fail_at_end("EOF while parsing a string");
        switch (*m_pos++) {
            case '"':
                out += '"';
                return true;
            case '\\':
                out += '\\';
                return true;
            case '/':
                out += '/';
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return fail_here("invalid escape");
        }
        std::uint32_t unit = 0;
        if (!read_hex4(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return fail_here("lone trailing surrogate in hex escape");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (m_end - m_pos < 2 || m_pos[0] != '\\' || m_pos[1] != 'u') {
                return fail_here("lone leading surrogate in hex escape");
            }
            m_pos += 2;
            std::uint32_t low = 0;
            if (!read_hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) {
                return fail_here("lone leading surrogate in hex escape");
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append(out, static_cast<char32_t>(unit));
        return true;
    }

    // Reads a string whose opening quote was consumed. `text` views the text itself when the
    // string holds no escape, else the decoded copy in m_scratch (valid until the next string).
    bool read_string_body(std::string_view& text) {
        // Plain bytes are passed over in runs. The first escape switches to decoding, copying the
        // bytes seen so far into m_scratch. Because m_scratch is reused, a caller must be done
        // with `text` before it reads another string. Bytes of 0x80 and above pass unchecked here,
        // since parse_settings has validated the UTF-8 of the whole text first.
        const char* start = m_pos;
        bool decoding = false;
        while (true) {
            const char* run = m_pos;
            while (m_pos != m_end) {
                const auto c = static_cast<unsigned char>(*m_pos);
                if (c == '"' || c == '\\' || c < 0x20) break;
                ++m_pos;
            }
            if (decoding) m_scratch.append(run, m_pos);
            if (m_pos == m_end) return fail_at_end("EOF while parsing a string");
            const char c = *m_pos++;
            if (c == '"') {
                text = decoding
                           ? std::string_view(m_scratch)
                           : std::string_view(start, static_cast<std::size_t>(m_pos - 1 - start));
                return true;
            }
            if (c != '\\')
                return fail_here(
                    "control character (\\u0000-\\u001F) found while parsing a string");
            if (!decoding) {
                decoding = true;
                m_scratch.assign(start, m_pos - 1);
            }
            if (!read_escape(m_scratch)) return false;
        }
    }

    // At least one digit is required, so "1." or "1e+" fails here, either at the first byte that
    // is not a digit or at the end of the text.
    bool read_digits() {
        if (m_pos == m_end) return fail_at_end("EOF while parsing a value");
        if (*m_pos < '0' || *m_pos > '9') {
            ++m_pos;
            return fail_here("invalid number");
        }
        while (m_pos != m_end && *m_pos >= '0' && *m_pos <= '9') ++m_pos;
        return true;
    }

    // Reads a number that starts at m_pos; with `number` null only its form is checked.
    bool read_number(Number* number) {
        // Precondition: m_pos is at '-' or a digit, since *m_pos is read before any check for the
        // end. The grammar is JSON's: no leading zero ("01" fails at the 1), and a fraction or an
        // exponent makes the number non-whole, even "1.0" or "1e2".
        const char* start = m_pos;
        const bool negative = *m_pos == '-';
        if (negative) ++m_pos;
        if (m_pos == m_end) return fail_at_end("EOF while parsing a value");
        std::uint64_t magnitude = 0;
        bool overflow = false;
        if (*m_pos == '0') {
            ++m_pos;
            if (m_pos != m_end && *m_pos >= '0' && *m_pos <= '9') {
                ++m_pos;
                return fail_here("invalid number");
            }
        } else if (*m_pos >= '1' && *m_pos <= '9') {
            while (m_pos != m_end && *m_pos >= '0' && *m_pos <= '9') {
                const auto digit = static_cast<std::uint64_t>(*m_pos - '0');
                // The test fails only when magnitude * 10 + digit would pass u64 max.
                // 18446744073709551615 still fits; one more (...616) sets `overflow`, the
                // remaining digits are consumed uncounted, and the number is read as floating
                // point.
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                    overflow = true;
                } else {
                    magnitude = magnitude * 10 + digit;
                }
                ++m_pos;
            }
        } else {
            ++m_pos;
            return fail_here("invalid number");
        }
        bool whole = !overflow;
        if (m_pos != m_end && *m_pos == '.') {
            ++m_pos;
            if (!read_digits()) return false;
            whole = false;
        }
        if (m_pos != m_end && (*m_pos == 'e' || *m_pos == 'E')) {
            ++m_pos;
            if (m_pos != m_end && (*m_pos == '+' || *m_pos == '-')) ++m_pos;
            if (!read_digits()) return false;
            whole = false;
        }
        // Skipping checks only the form of the number, so a value such as 1e400 under an unknown
        // key is accepted, while in a field it is "number out of range".
        if (number == nullptr) return true;
        constexpr std::uint64_t most_negative = std::uint64_t{1} << 63;
        if (whole && !negative) {
            number->kind = Number::Kind::unsigned_integer;
            number->unsigned_value = magnitude;
            return true;
        }
        // The magnitude 2^63 is mapped straight to the int64 minimum, because negating it as an
        // int64 would overflow. A larger magnitude falls through to floating point.
        if (whole && magnitude <= most_negative) {
            number->kind = Number::Kind::negative_integer;
            number->negative_value = magnitude == most_negative
                                         ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
            return true;
        }
        number->kind = Number::Kind::floating_point;
        // from_chars reads the whole span, the leading '-' included. The error position is the
        // number's last byte, since m_pos is already past it.
        const auto result = std::from_chars(start, m_pos, number->float_value);
        if (result.ec == std::errc::result_out_of_range) return fail_here("number out of range");
        if (result.ec != std::errc{}) return fail_here("invalid number");
        return true;
    }

    // ---- structure ----------------------------------------------------------------------

    bool enter() {
        if (m_budget == 1) return fail_here("recursion limit exceeded");
        --m_budget;
        return true;
    }

    void leave() { ++m_budget; }

    // Moves to the next element of an array whose "[" was consumed: 1 when an element follows,
    // 0 when the array closed ("]" consumed), -1 on an error.
    int next_element(bool& first) {
        skip_whitespace();
        if (m_pos == m_end) return fail_at_end_code("EOF while parsing a list");
        if (*m_pos == ']') {
            ++m_pos;
            return 0;
        }
        // The first element needs no comma before it, and the caller's `first` flag carries that
        // across calls. "[1,]" reports "trailing comma" at the ']'.
        if (first) {
            first = false;
            return 1;
        }
        if (*m_pos != ',') {
            ++m_pos;
            return fail_here_code("expected `,` or `]`");
        }
        ++m_pos;
        skip_whitespace();
        if (m_pos != m_end && *m_pos == ']') {
            ++m_pos;
            return fail_here_code("trailing comma");
        }
        return 1;
    }

    // Moves to the next member of an object whose "{" was consumed and reads its key and the
    // colon: 1 with `key` set, 0 when the object closed, -1 on an error.
    int next_member(bool& first, std::string_view& key) {
        // On a 1, `key` may view m_scratch, so it must be compared before the member's value is
        // read.
        skip_whitespace();
        if (m_pos == m_end) return fail_at_end_code("EOF while parsing an object");
        if (*m_pos == '}') {
            ++m_pos;
            return 0;
        }
        if (!first) {
            if (*m_pos != ',') {
                ++m_pos;
                return fail_here_code("expected `,` or `}`");
            }
            ++m_pos;
            skip_whitespace();
            // Only after a comma does an early end read as EOF while parsing a value.
            if (m_pos == m_end) return fail_at_end_code("EOF while parsing a value");
            if (*m_pos == '}') {
                ++m_pos;
                return fail_here_code("trailing comma");
            }
        }
        first = false;
        if (*m_pos++ != '"') return fail_here_code("key must be a string");
        if (!read_string_body(key)) return -1;
        skip_whitespace();
        if (m_pos == m_end) return fail_at_end_code("EOF while parsing an object");
        if (*m_pos++ != ':') return fail_here_code("expected `:`");
        return 1;
    }

    // Checks and passes over one value of any kind and depth. Iterative, so no nesting depth
    // can exhaust the stack; values skipped here use none of the nesting budget.
    bool skip_value() {
        // `open` is an explicit stack of brackets in place of recursion. An empty "{}" or "[]" is
        // complete at once and is never pushed.
        std::string open;  // the brackets still open, innermost last
        std::string_view ignored;
        while (true) {
            // One value, or the opening of a container.
            skip_whitespace();
            if (m_pos == m_end) return fail_at_end("EOF while parsing a value");
            const char c = *m_pos;
            bool complete = true;
            if (c == '{' || c == '[') {
                ++m_pos;
                skip_whitespace();
                const char close = c == '{' ? '}' : ']';
                if (m_pos != m_end && *m_pos == close) {
                    ++m_pos;
                } else {
                    open += c;
                    complete = false;
                    // For a non-empty object the first key and its colon are read now, so the next
                    // turn of the loop reads its value.
                    if (c == '{' && !skip_key()) return false;
                }
            } else if (c == '"') {
                ++m_pos;
                if (!read_string_body(ignored)) return false;
            } else if (c == 'n') {
                if (!read_literal("null")) return false;
            } else if (c == 't') {
                if (!read_literal("true")) return false;
            } else if (c == 'f') {
                if (!read_literal("false")) return false;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                if (!read_number(nullptr)) return false;
            } else {
                ++m_pos;
                return fail_here("expected value");
            }
            if (!complete) continue;
            // Close what the value completed, until a container wants another value.
            while (!open.empty()) {
                skip_whitespace();
                const bool in_object = open.back() == '{';
                if (m_pos == m_end) {
                    return fail_at_end(in_object ? "EOF while parsing an object"
                                                 : "EOF while parsing a list");
                }
                const char next = *m_pos++;
                if (next == (in_object ? '}' : ']')) {
                    open.pop_back();
                    continue;
                }
                if (next != ',') {
                    return fail_here(in_object ? "expected `,` or `}`" : "expected `,` or `]`");
                }
                skip_whitespace();
                if (m_pos != m_end && *m_pos == (in_object ? '}' : ']')) {
                    ++m_pos;
                    return fail_here("trailing comma");
                }
                if (in_object && !skip_key()) return false;
                break;
            }
            if (open.empty()) return true;
        }
    }

    // A key and its colon inside a skipped object.
    bool skip_key() {
        skip_whitespace();
        if (m_pos == m_end) return fail_at_end("EOF while parsing an object");
        if (*m_pos++ != '"') return fail_here("key must be a string");
        std::string_view ignored;
        if (!read_string_body(ignored)) return false;
        skip_whitespace();
        if (m_pos == m_end) return fail_at_end("EOF while parsing an object");
        if (*m_pos++ != ':') return fail_here("expected `:`");
        return true;
    }

    // Reads the value at the position far enough to describe it, for a type error.
    bool describe_found(std::string& found) {
        // For a container only the bracket is consumed, so a type error is placed at the bracket.
        // A scalar is consumed whole, so for a string the error is placed at its closing quote.
        if (m_pos == m_end) return fail_at_end("EOF while parsing a value");
        const char c = *m_pos;
        if (c == 'n') {
            if (!read_literal("null")) return false;
            found = "null";
        } else if (c == 't' || c == 'f') {
            if (!read_literal(c == 't' ? "true" : "false")) return false;
            found = c == 't' ? "boolean `true`" : "boolean `false`";
        } else if (c == '"') {
            ++m_pos;
            std::string_view text;
            if (!read_string_body(text)) return false;
            found = settings_detail::describe_string(text);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            Number number{};
            if (!read_number(&number)) return false;
            found = describe(number);
        } else if (c == '[') {
            ++m_pos;
            found = "sequence";
        } else if (c == '{') {
            ++m_pos;
            found = "map";
        } else {
            ++m_pos;
            return fail_here("expected value");
        }
        return true;
    }

    static std::string describe(const Number& number) {
        switch (number.kind) {
            case Number::Kind::unsigned_integer:
                return settings_detail::describe_unsigned(number.unsigned_value);
            case Number::Kind::negative_integer:
                return settings_detail::describe_signed(number.negative_value);
            case Number::Kind::floating_point:
                break;
        }
        return settings_detail::describe_float(number.float_value);
    }

    // When the value found is itself malformed, its syntax error is reported instead of the type
    // error.
    bool type_error(std::string_view expected) {
        std::string found;
        if (!describe_found(found)) return false;
        return fail_here(settings_detail::invalid_type(found, expected));
    }

    // ---- field values -------------------------------------------------------------------

    bool read(std::string& out) {
        // The view may point into m_scratch, which the next string overwrites, so its bytes are
        // copied into `out`.
        skip_whitespace();
        if (peek() != '"') return type_error("a string");
        ++m_pos;
        std::string_view text;
        if (!read_string_body(text)) return false;
        out.assign(text);
        return true;
    }

    // `out` is set before the literal is checked, but a failure still answers false, and reading
    // stops there.
    bool read(bool& out) {
        skip_whitespace();
        const int c = peek();
        if (c == 't') {
            out = true;
            return read_literal("true");
        }
        if (c == 'f') {
            out = false;
            return read_literal("false");
        }
        return type_error("a boolean");
    }

    template <typename Unsigned>
    bool read_unsigned(Unsigned& out, std::string_view expected) {
        skip_whitespace();
        const int c = peek();
        if (c != '-' && (c < '0' || c > '9')) return type_error(expected);
        Number number{};
        if (!read_number(&number)) return false;
        switch (number.kind) {
            case Number::Kind::unsigned_integer:
                if (number.unsigned_value > std::numeric_limits<Unsigned>::max()) {
                    return fail_here(settings_detail::invalid_value(describe(number), expected));
                }
                out = static_cast<Unsigned>(number.unsigned_value);
                return true;
            case Number::Kind::negative_integer:
                // "-0" is the integer zero, as the value reader reads it.
                if (number.negative_value == 0) {
                    out = 0;
                    return true;
                }
                return fail_here(settings_detail::invalid_value(describe(number), expected));
            case Number::Kind::floating_point:
                break;
        }
        return fail_here(settings_detail::invalid_type(describe(number), expected));
    }

    bool read(std::uint64_t& out) { return read_unsigned(out, "u64"); }
    bool read(std::uint32_t& out) { return read_unsigned(out, "u32"); }

    template <typename Element>
    bool read(std::vector<Element>& out) {
        skip_whitespace();
        if (peek() != '[') return type_error("a sequence");
        ++m_pos;
        if (!enter()) return false;
        out.clear();
        bool first = true;
        while (true) {
            const int next = next_element(first);
            if (next < 0) return false;
            if (next == 0) break;
            Element element{};
            if (!read(element)) return false;
            out.push_back(std::move(element));
        }
        leave();
        return true;
    }

    // Only null empties the field. Any other value is read as a MovieNow through the overload
    // chosen for *out.
    bool read(std::optional<MovieNow>& out) {
        skip_whitespace();
        if (peek() == 'n') {
            out.reset();
            return read_literal("null");
        }
        out.emplace();
        return read(*out);
    }

    template <SettingsRecord Record>
    bool read(Record& out) {
        skip_whitespace();
        const int c = peek();
        if (c != '{' && c != '[') return type_error(RecordFields<Record>::expected);
        ++m_pos;
        if (!enter()) return false;
        out = settings_detail::missing_key_values<Record>();
        if (!(c == '{' ? read_members(out) : read_elements(out))) return false;
        leave();
        return true;
    }

    template <typename Record>
    bool read_members(Record& out) {
        static_assert(settings_detail::field_count<Record> <= settings_detail::max_fields);
        // Each field index is one bit of `seen`, which is what the static_assert guards. The
        // duplicate error is placed at the second occurrence's colon. An unknown key's value is
        // skipped after its form is checked.
        std::uint32_t seen = 0;
        bool first = true;
        std::string_view key;
        while (true) {
            const int next = next_member(first, key);
            if (next < 0) return false;
            if (next == 0) return true;
            bool known = false;
            bool good = true;
            settings_detail::for_each_field<Record>([&](const auto& field, auto index) {
                // The callback answers true for a key that does not match and false once it has
                // matched.
                if (key != field.key) return true;
                known = true;
                constexpr std::uint32_t bit = std::uint32_t{1} << decltype(index)::value;
                if (seen & bit) {
                    good = fail_here("duplicate field `" + std::string(field.key) + "`");
                } else {
                    seen |= bit;
                    good = read(out.*field.member);
                }
                return false;
            });
            if (!known) good = skip_value();
            if (!good) return false;
        }
    }

    template <typename Record>
    bool read_elements(Record& out) {
        bool first = true;
        bool closed = false;
        bool good = true;
        settings_detail::for_each_field<Record>([&](const auto& field, auto) {
            const int next = next_element(first);
            if (next <= 0) {
                // The array closing early (0) is a success; an error (-1) is not.
                good = next == 0;
                closed = true;
                return false;
            }
            good = read(out.*field.member);
            return good;
        });
        if (!good) return false;
        if (closed) return true;
        const int next = next_element(first);
        if (next < 0) return false;
        if (next > 0) {
            ++m_pos;
            return fail_here("trailing characters");
        }
        return true;
    }

    // m_begin is kept only so that located() can count lines and columns from the start of the
    // text.
    const char* m_begin;
    const char* m_pos;
    const char* m_end;
    int m_budget = nesting_budget;
    std::string m_error;
    // Holds the decoded form of the last string that contained an escape.
    std::string m_scratch;
};

}  // namespace

Result<Settings> parse_settings(std::string_view text) {
    // Checking the encoding up front lets string bodies pass high bytes through unchecked. This
    // error carries no line or column.
    if (!utf8::is_valid(text)) return fail("the text is not valid UTF-8");
    TextReader reader(text);
    return reader.read_document();
}

}  // namespace vantorel
