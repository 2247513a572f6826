#pragma once
// Checks minisign signatures (Ed25519, through libsodium) of downloaded updates.
//
// A public-key file is two lines: "untrusted comment: ..." and the Base64 of the algorithm
// "Ed", the 8-byte key id and the 32-byte public key. A signature file is four lines:
// "untrusted comment: ...", the Base64 of the algorithm, the key id and the 64-byte signature,
// "trusted comment: ..." and the Base64 of the 64-byte global signature. The algorithm "Ed"
// (legacy) signs the file itself, "ED" (prehashed) signs its BLAKE2b-512 hash; the global
// signature signs the signature followed by the trusted comment's text, so that comment
// cannot be changed either.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vantorel {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// Pure: standard Base64 (padding required, no line breaks) to bytes; none for anything else.
Result<std::string> decode_base64(std::string_view text);

// Reads a public key given as the Base64 of a whole public-key file. The error
// "The update public key is not valid" otherwise.
Result<MinisignPublicKey> read_minisign_public_key(std::string_view base64_key_file);

// Checks a signature over data that arrives in pieces, so a download need not be held whole:
// a prehashed signature ("ED") hashes each piece as it comes; a legacy one ("Ed") signs the
// data itself, so its pieces are kept until `finish`.
class MinisignCheck {
  public:
    // Reads `signature_file` (the text of a signature file) for `key`. Errors:
    //   "The update's signature is not valid"    the signature file is malformed
    //   "The update is signed with another key"  its key id is not `key`'s
    static Result<MinisignCheck> start(std::string_view signature_file,
                                       const MinisignPublicKey& key);

    MinisignCheck(MinisignCheck&&) noexcept;
    MinisignCheck& operator=(MinisignCheck&&) noexcept;
    ~MinisignCheck();

    // The next piece of the signed data.
    void update(std::string_view piece);
    // Whether the data given so far is what was signed. Errors:
    //   "The update's signature does not match its download"  the file was changed, or forged
    //   "The update's signature has a changed trusted comment" the global signature fails
    Result<void> finish();

  private:
    struct State;
    explicit MinisignCheck(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// Checks that `signature_file` is `key`'s signature of `data`: MinisignCheck over one piece,
// with the errors of its `start` and then of its `finish`.
Result<void> verify_minisign(std::string_view data, std::string_view signature_file,
                             const MinisignPublicKey& key);

}  // namespace vantorel
