// The verifier against signatures made by Debian's minisign tool.

#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include "fakes/minisign_signer.hpp"

namespace vantorel {
namespace {

using testing::encode_base64;
using testing::MinisignSigner;
using testing::SignatureForm;

// Reports a parse failure and hands back a default key, so the calling test still runs and fails
// on verification.
MinisignPublicKey key_of(const MinisignSigner& signer) {
    auto key = read_minisign_public_key(signer.public_key_base64());
    EXPECT_TRUE(key) << key.error().message;
    return key ? *key : MinisignPublicKey{};
}

// Splits on '\n'. A final newline adds no empty line, so "a\nb\n" and "a\nb" both give {"a", "b"}.
std::vector<std::string> lines_of(const std::string& file) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        const auto end = file.find('\n', start);
        lines.push_back(file.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Replaces line `index` (from 0) of a signature file.
std::string with_line(const std::string& file, std::size_t index, const std::string& line) {
    auto lines = lines_of(file);
    lines.at(index) = line;
    std::string joined;
    for (const auto& each : lines) joined += each + "\n";
    return joined;
}

TEST(Minisign, AcceptsThePrehashedAndTheLegacyFormOfTheSignersOwnKey) {
    MinisignSigner signer;
    // A payload over 100,000 bytes, checked in both the prehashed and the legacy form.
    const std::string data = "the new program\n" + std::string(100000, 'x');
    for (auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
        SCOPED_TRACE(form == SignatureForm::prehashed ? "prehashed" : "legacy");
        auto verified = verify_minisign(data, signer.sign(data, form), key_of(signer));
        EXPECT_TRUE(verified) << verified.error().message;
    }
}

TEST(Minisign, RefusesChangedDataOtherKeysChangedCommentsAndBrokenFiles) {
    MinisignSigner signer;
    MinisignSigner stranger;
    const std::string data = "the new program";
    for (auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
        SCOPED_TRACE(form == SignatureForm::prehashed ? "prehashed" : "legacy");
        const std::string signature = signer.sign(data, form);
        // Index 3 is the global signature line, made over the other data's signature and trusted
        // comment. Index 2 is the trusted comment line.
        const std::string other_global_signature = lines_of(signer.sign("other", form)).at(3);
        const struct {
            const char* name;
            std::string data;
            std::string signature;
            const char* error;
        } cases[] = {
            {"one byte changed", "the new progran", signature,
             "The update's signature does not match its download"},
            {"one byte more", data + "\n", signature,
             "The update's signature does not match its download"},
            {"signed by another key", data, stranger.sign(data, form),
             "The update is signed with another key"},
            {"trusted comment changed", data,
             with_line(signature, 2, "trusted comment: timestamp:1800000000"),
             "The update's signature has a changed trusted comment"},
            {"trusted comment taken from another signature", data,
             with_line(signature, 3, other_global_signature),
             "The update's signature has a changed trusted comment"},
            {"no trusted comment", data, with_line(signature, 2, "untrusted comment: x"),
             "The update's signature is not valid"},
            {"signature line not Base64", data, with_line(signature, 1, "RUS*notbase64"),
             "The update's signature is not valid"},
            {"cut short", data, signature.substr(0, signature.find('\n') + 20),
             "The update's signature is not valid"},
            {"empty", data, "", "The update's signature is not valid"},
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.name);
            auto verified = verify_minisign(entry.data, entry.signature, key_of(signer));
            ASSERT_FALSE(verified);
            EXPECT_EQ(verified.error().message, entry.error);
        }
    }
    // An algorithm other than Ed/ED: the key id and signature are right, the kind is not.
    std::string signature = signer.sign(data);
    // Decodes the signature line, the first 100 characters after the first newline, to reach its
    // leading algorithm bytes.
    auto line = decode_base64(signature.substr(signature.find('\n') + 1, 100));
    ASSERT_TRUE(line);
    // Overwrites the two algorithm bytes and leaves the key id and signature bytes as they were.
    line->replace(0, 2, "Ex");
    auto verified =
        verify_minisign(data, with_line(signature, 1, encode_base64(*line)), key_of(signer));
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().message, "The update's signature is not valid");
}

TEST(Minisign, ReadsThePublicKeyOnlyAsTheBase64OfAWholeKeyFile) {
    MinisignSigner signer;
    const std::string file = signer.public_key_file();
    // The configuration holds the Base64 of the whole key file, comment line included.
    EXPECT_EQ(signer.public_key_base64().size(), 152U) << "the form the configuration holds";
    EXPECT_TRUE(read_minisign_public_key(signer.public_key_base64()));
    // The 56 characters after the first newline are the key line on its own.
    const std::string key_line = file.substr(file.find('\n') + 1, 56);
    const std::string refused[] = {
        "",
        key_line,                                               // the key line alone, not the file
        file,                                                   // the file not in Base64
        encode_base64(key_line),                                // no comment line
        encode_base64(file.substr(0, file.size() - 5) + "\n"),  // key line cut
        encode_base64("untrusted comment: x\n" + encode_base64(std::string(42, 'E'))),
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text);
        auto key = read_minisign_public_key(text);
        ASSERT_FALSE(key);
        EXPECT_EQ(key.error().message, "The update public key is not valid");
    }
}

}  // namespace
}  // namespace vantorel
