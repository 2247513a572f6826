#include "net/url_encoding.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

namespace vantorel {

namespace {

struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// curl takes lengths as int; longer texts go through in pieces, which gives the same result
// since both directions work byte by byte ("%" and its two digits are never split: a piece
// ends only at a byte that is not part of an escape).
constexpr std::size_t max_piece = INT_MAX / 4;

std::string escaped_piece(std::string_view piece) {
    // Since curl 7.82 the handle is not used; none is needed.
    const CurlString escaped(
        curl_easy_escape(nullptr, piece.data(), static_cast<int>(piece.size())));
    if (!escaped) throw std::bad_alloc();
    return std::string(escaped.get());
}

std::string unescaped_piece(std::string_view piece) {
    int length = 0;
    const CurlString decoded(
        curl_easy_unescape(nullptr, piece.data(), static_cast<int>(piece.size()), &length));
    if (!decoded) throw std::bad_alloc();
    return std::string(decoded.get(), static_cast<std::size_t>(length));
}

// Where a piece of at most `max_piece` bytes may end without cutting an escape in two: before
// a "%" that the last two bytes would hold.
std::size_t piece_end(std::string_view text) {
    if (text.size() <= max_piece) return text.size();
    if (text[max_piece - 1] == '%') return max_piece - 1;
    if (text[max_piece - 2] == '%') return max_piece - 2;
    return max_piece;
}

}  // namespace

std::string percent_encode(std::string_view component) {
    std::string out;
    while (!component.empty()) {
        const std::size_t length = std::min(component.size(), max_piece);
        out += escaped_piece(component.substr(0, length));
        component.remove_prefix(length);
    }
    return out;
}

std::string percent_decode(std::string_view text, bool plus_as_space) {
    std::string source(text);
    // Before decoding, so that an encoded "%2B" still gives a plus sign.
    if (plus_as_space) std::replace(source.begin(), source.end(), '+', ' ');
    std::string_view rest = source;
    std::string out;
    while (!rest.empty()) {
        const std::size_t length = piece_end(rest);
        out += unescaped_piece(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    return out;
}

std::vector<QueryPair> parse_form_urlencoded(std::string_view text) {
    std::vector<QueryPair> pairs;
    while (!text.empty()) {
        const auto end = text.find('&');
        const std::string_view piece = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (piece.empty()) continue;
        const auto equals = piece.find('=');
        const std::string_view name = piece.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : piece.substr(equals + 1);
        pairs.emplace_back(percent_decode(name, true), percent_decode(value, true));
    }
    return pairs;
}

}  // namespace vantorel
