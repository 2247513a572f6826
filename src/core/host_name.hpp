#pragma once
// Host names as the URL standard reads them. Pure; safe from any thread.

namespace vantorel {

// A byte that may not stand in a host name: controls, space, DEL and the URL standard's
// forbidden domain code points (# % / : < > ? @ [ \ ] ^ |). Bytes of non-ASCII characters are
// not forbidden here; the caller decides whether it maps such hosts.
constexpr bool is_forbidden_host_byte(unsigned char byte) {
    if (byte <= 0x20 || byte == 0x7F) return true;
    switch (byte) {
        case '#':
        case '%':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

}  // namespace vantorel
