/*
 * Parses minisign public-key and signature files and verifies their Ed25519 signatures with
 * libsodium. read_minisign_public_key decodes the outer Base64, splits it into lines and copies
 * the key id and key out of the decoded key line. MinisignCheck::start turns a signature file into
 * a heap State holding the expected signature, the global signature, the trusted comment and
 * either a running BLAKE2b state or the data gathered so far. Callers then pass pieces to update
 * and call finish, which checks the data signature and then the global one; verify_minisign runs
 * that sequence over one piece held in memory.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
// The trailing space belongs to the prefix, so the comment text taken after it starts at its first
// character, and a line reading "trusted comment:" with no space counts as malformed.
constexpr std::string_view trusted_prefix = "trusted comment: ";

// sodium_init runs once for the whole process through call_once; its result is remembered, so
// after a failed init every decode and every check reports failure instead of calling into
// libsodium.
bool sodium_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

// The file's lines without their line ends ("\n" or "\r\n"); a last line break adds no line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    // Empty text gives no lines, "a\n" gives just "a", and "a\r\n\nb" gives "a", "" and "b"; only
    // one trailing '\r' per line is dropped.
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, so text shorter than the prefix compares unequal instead
    // of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

const unsigned char* bytes_of(std::string_view text) {
    // A view onto the string's own bytes, not a copy; it is valid only while that string lives and
    // is unchanged.
    return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    const auto invalid = fail("not Base64");
    // A length that is not a multiple of 4 is refused, so unpadded Base64 fails; each 4 characters
    // yield at most 3 bytes, giving 6 bytes of room for 8 characters.
    if (!sodium_ready() || text.size() % 4 != 0) return invalid;
    std::string bytes(text.size() / 4 * 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // With no characters to ignore, decoding stops at the first non-Base64 character; comparing
    // `end` with the text's end rejects input with trailing garbage instead of keeping only its
    // valid prefix.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return invalid;
    }
    // Padding makes the decoded length smaller than the buffer, so it is cut to what was written.
    bytes.resize(length);
    return bytes;
}

Result<MinisignPublicKey> read_minisign_public_key(std::string_view base64_key_file) {
    const auto invalid = fail("The update public key is not valid");
    auto file = decode_base64(base64_key_file);
    if (!file) return invalid;
    const auto lines = lines_of(*file);
    // Exactly two lines, so one trailing line break is allowed but nothing after the key line is.
    if (lines.size() != 2 || !starts_with(lines[0], untrusted_prefix)) return invalid;
    auto key_line = decode_base64(lines[1]);
    // 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key; keys are accepted only
    // for the algorithm "Ed".
    if (!key_line || key_line->size() != 2 + 8 + 32 || !starts_with(*key_line, "Ed")) {
        return invalid;
    }
    MinisignPublicKey key;
    // The key id sits after the 2 algorithm bytes and the key after those 10 bytes.
    std::memcpy(key.key_id.data(), key_line->data() + 2, key.key_id.size());
    std::memcpy(key.key.data(), key_line->data() + 10, key.key.size());
    return key;
}

struct MinisignCheck::State {
    MinisignPublicKey key;
    bool prehashed = false;
    std::string signature;         // 64 bytes
    std::string global_signature;  // 64 bytes
    std::string trusted_comment;
    crypto_generichash_state hash{};  // prehashed
    std::string data;                 // legacy
};

// The special members are defaulted here, where State is complete, because unique_ptr must see a
// complete type to destroy it.
MinisignCheck::MinisignCheck(std::unique_ptr<State> state) : m_state(std::move(state)) {}
MinisignCheck::MinisignCheck(MinisignCheck&&) noexcept = default;
MinisignCheck& MinisignCheck::operator=(MinisignCheck&&) noexcept = default;
MinisignCheck::~MinisignCheck() = default;

Result<MinisignCheck> MinisignCheck::start(std::string_view signature_file,
                                           const MinisignPublicKey& key) {
    const auto malformed = fail("The update's signature is not valid");
    if (!sodium_ready()) return malformed;
    const auto lines = lines_of(signature_file);
    if (lines.size() != 4 || !starts_with(lines[0], untrusted_prefix) ||
        !starts_with(lines[2], trusted_prefix)) {
        return malformed;
    }
    auto signature_line = decode_base64(lines[1]);
    auto global_signature = decode_base64(lines[3]);
    // 74 bytes for the signature line (2 algorithm, 8 key id, 64 signature) and 64 for the global
    // signature.
    if (!signature_line || signature_line->size() != 2 + 8 + crypto_sign_BYTES ||
        !global_signature || global_signature->size() != crypto_sign_BYTES) {
        return malformed;
    }
    const std::string_view algorithm = std::string_view(*signature_line).substr(0, 2);
    // The comparison is case-sensitive: "ED" is prehashed, "Ed" is legacy, and any other pair is
    // malformed.
    const bool prehashed = algorithm == "ED";
    if (!prehashed && algorithm != "Ed") return malformed;
    // The key id is compared before any signature is checked, so a file made with another key gets
    // its own error.
    if (std::memcmp(signature_line->data() + 2, key.key_id.data(), key.key_id.size()) != 0) {
        return fail("The update is signed with another key");
    }
    auto state = std::make_unique<State>();
    state->key = key;
    state->prehashed = prehashed;
    state->signature = signature_line->substr(10);
    state->global_signature = std::move(*global_signature);
    state->trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    // An unkeyed hash with the largest output (64 bytes), matching what finish then verifies.
    if (prehashed) crypto_generichash_init(&state->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    return MinisignCheck(std::move(state));
}

void MinisignCheck::update(std::string_view piece) {
    if (m_state->prehashed) {
        crypto_generichash_update(&m_state->hash, bytes_of(piece), piece.size());
    } else {
        m_state->data.append(piece);
    }
}

// The data signature is checked first, so changed data is reported as a mismatch even when the
// trusted comment was changed as well.
Result<void> MinisignCheck::finish() {
    State& state = *m_state;
    int checked = -1;
    if (state.prehashed) {
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&state.hash, hash, sizeof hash);
        checked = crypto_sign_verify_detached(bytes_of(state.signature), hash, sizeof hash,
                                              state.key.key.data());
    } else {
        checked = crypto_sign_verify_detached(bytes_of(state.signature), bytes_of(state.data),
                                              state.data.size(), state.key.key.data());
        // Swapping with an empty string frees the gathered legacy data at once.
        std::string().swap(state.data);
    }
    if (checked != 0) return fail("The update's signature does not match its download");

    // The global signature covers the raw 64 signature bytes followed by the comment text without
    // its prefix, not the Base64 line.
    const std::string signed_comment = state.signature + state.trusted_comment;
    if (crypto_sign_verify_detached(bytes_of(state.global_signature), bytes_of(signed_comment),
                                    signed_comment.size(), state.key.key.data()) != 0) {
        return fail("The update's signature has a changed trusted comment");
    }
    return ok();
}

Result<void> verify_minisign(std::string_view data, std::string_view signature_file,
                             const MinisignPublicKey& key) {
    auto check = MinisignCheck::start(signature_file, key);
    if (!check) return std::move(check).error();
    check->update(data);
    return check->finish();
}

}  // namespace vantorel
