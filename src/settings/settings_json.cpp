/*
 * Serialises settings records to JSON text by walking their field tables. DocumentWriter appends
 * to a caller-owned string and picks an overload by the value's type, recursing through vectors,
 * optionals and records; it tracks nesting depth only to indent the pretty layout. write_document
 * sets up a buffer and a writer for one call, and the three public functions choose the layout and
 * the root value.
 */
#include "settings/settings_json.hpp"

#include <charconv>
#include <cstdint>

#include "core/utf8.hpp"
#include "settings/record_fields.hpp"

namespace vantorel {

namespace {

using settings_detail::RecordFields;
using settings_detail::SettingsRecord;

class DocumentWriter {
  public:
    // Holds a reference to `out`, so that string must outlive the writer.
    DocumentWriter(std::string& out, bool pretty) : m_out(out), m_pretty(pretty) {}

    void value(const std::string& text) { write_string(text); }
    void value(bool flag) { m_out += flag ? "true" : "false"; }
    void value(std::uint64_t number) { write_unsigned(number); }
    void value(std::uint32_t number) { write_unsigned(number); }

    // Overload resolution on each element picks the string, number, record or nested-vector form.
    template <typename Element>
    void value(const std::vector<Element>& list) {
        // An empty list is written as "[]" even in the pretty layout, so it never spans lines.
        if (list.empty()) {
            m_out += "[]";
            return;
        }
        m_out += '[';
        // Depth rises before the elements so that each one is indented one level deeper, and falls
        // before close so the bracket lines up with the opening line. For example, ["a"] at depth
        // 0 becomes "[\n  \"a\"\n]".
        ++m_depth;
        bool first = true;
        for (const Element& element : list) {
            separate(first);
            value(element);
        }
        --m_depth;
        close(']');
    }

    template <typename Record>
    void value(const std::optional<Record>& optional) {
        if (optional) {
            value(*optional);
        } else {
            m_out += "null";
        }
    }

    // The constraint keeps this overload from matching strings, numbers or vectors; it applies
    // only to types that have a field table.
    template <SettingsRecord Record>
    void value(const Record& record) {
        m_out += '{';
        ++m_depth;
        bool first = true;
        settings_detail::for_each_field<Record>([&](const auto& field, auto) {
            separate(first);
            write_string(field.key);
            m_out += m_pretty ? ": " : ":";
            // The member's own type chooses the next overload, which is how nested records such as
            // "league" and "movie" recurse.
            value(record.*field.member);
            return true;
        });
        --m_depth;
        close('}');
    }

  private:
    // Starts a member or element: the comma after the one before and, when indented, a new line.
    void separate(bool& first) {
        if (!first) m_out += ',';
        first = false;
        if (m_pretty) new_line();
    }

    void close(char bracket) {
        if (m_pretty) new_line();
        m_out += bracket;
    }

    void new_line() {
        m_out += '\n';
        m_out.append(2 * m_depth, ' ');
    }

    void write_unsigned(std::uint64_t number) {
        // Twenty characters hold the longest 64-bit unsigned value, 18446744073709551615.
        char digits[20];
        const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
        m_out.append(digits, result.ptr);
    }

    void write_string(std::string_view text) {
        m_out += '"';
        std::size_t run_start = 0;
        std::size_t pos = 0;
        // Bytes that need no change are not appended one at a time; each unchanged run from
        // run_start to pos is copied in a single append.
        const auto flush_run = [&] { m_out.append(text.data() + run_start, pos - run_start); };
        while (pos < text.size()) {
            const auto byte = static_cast<unsigned char>(text[pos]);
            // Printable ASCII other than the quotation mark and the reverse solidus stays in the
            // current run; 0x7F passes here unescaped.
            if (byte >= 0x20 && byte != '"' && byte != '\\' && byte < 0x80) {
                ++pos;
                continue;
            }
            if (byte >= 0x80) {
                std::size_t next = pos;
                // decode moves `next` past the sequence it read, and scanning then continues from
                // there.
                const char32_t code_point = utf8::decode(text, next);
                // A decoded U+FFFD counts as a replacement only when the input bytes were not a
                // literal EF BF BD, so a genuine U+FFFD in the text stays part of the run.
                const bool replaced = code_point == utf8::replacement_character &&
                                      text.substr(pos, next - pos) != "\xEF\xBF\xBD";
                if (!replaced) {
                    pos = next;
                    continue;
                }
                flush_run();
                m_out += "\xEF\xBF\xBD";
                pos = next;
                run_start = pos;
                continue;
            }
            flush_run();
            write_escape(byte);
            ++pos;
            run_start = pos;
        }
        flush_run();
        m_out += '"';
    }

    void write_escape(unsigned char byte) {
        switch (byte) {
            case '"':
                m_out += "\\\"";
                return;
            case '\\':
                m_out += "\\\\";
                return;
            case '\b':
                m_out += "\\b";
                return;
            case '\t':
                m_out += "\\t";
                return;
            case '\n':
                m_out += "\\n";
                return;
            case '\f':
                m_out += "\\f";
                return;
            case '\r':
                m_out += "\\r";
                return;
            default: {
                constexpr std::string_view hex = "0123456789abcdef";
                m_out += "\\u00";
                m_out += hex[byte >> 4];
                m_out += hex[byte & 0x0F];
            }
        }
    }

    std::string& m_out;
    bool m_pretty;
    std::size_t m_depth = 0;
};

template <typename Value>
std::string write_document(const Value& value, bool pretty) {
    std::string out;
    // The reserve is only a size hint for the output; longer documents still grow the string as
    // needed.
    out.reserve(pretty ? 16384 : 8192);
    DocumentWriter writer(out, pretty);
    writer.value(value);
    return out;
}

}  // namespace

std::string settings_to_json(const Settings& settings) { return write_document(settings, false); }

std::string settings_to_pretty_json(const Settings& settings) {
    return write_document(settings, true);
}

std::string movie_now_to_json(const std::optional<MovieNow>& movie) {
    return write_document(movie, false);
}

}  // namespace vantorel
