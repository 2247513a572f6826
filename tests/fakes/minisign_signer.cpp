/*
 * Makes minisign keys and signatures with the minisign command-line tool, all within the signer's
 * temporary folder. The constructor has the tool write a password-less key pair there. Each sign
 * writes the bytes to a newly numbered file, runs the tool on it and reads back the signature
 * file. encode_base64 gives the public-key file's bytes the Base64 form the program's
 * configuration holds.
 */
#include "fakes/minisign_signer.hpp"

#include <sodium.h>

#include <atomic>
#include <stdexcept>

#include "fakes/file_bytes.hpp"

namespace vantorel::testing {

namespace {

// Throws when the path is not a regular file, so a signature the tool failed to write is reported.
std::string read_file(const std::filesystem::path& path) {
    if (!std::filesystem::is_regular_file(path))
        throw std::runtime_error("cannot read " + path.string());
    return read_bytes(path);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    if (!write_bytes(path, bytes)) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

MinisignSigner::MinisignSigner() {
    // -W: the secret key gets no password, so nothing asks for one.
    const int made = run_tool({"minisign", "-G", "-W", "-p", tool_path(m_folder.path() / "key.pub"),
                               "-s", tool_path(m_folder.path() / "key.sec")});
    if (made != 0) throw std::runtime_error("minisign could not make a key pair");
}

std::string MinisignSigner::public_key_file() const {
    return read_file(m_folder.path() / "key.pub");
}

std::string MinisignSigner::public_key_base64() const { return encode_base64(public_key_file()); }

std::string MinisignSigner::sign(std::string_view bytes, SignatureForm form,
                                 const std::string& trusted_comment) const {
    // Shared by every signer and thread, so each call gets its own names: the first is file-0 with
    // file-0.minisig beside it.
    static std::atomic<unsigned> counter{0};
    const auto file = m_folder.path() / ("file-" + std::to_string(counter.fetch_add(1)));
    auto signature = file;
    signature += ".minisig";
    write_file(file, bytes);
    std::vector<std::string> argv{"minisign", "-S",
                                  "-s",       tool_path(m_folder.path() / "key.sec"),
                                  "-m",       tool_path(file),
                                  "-x",       tool_path(signature),
                                  "-t",       trusted_comment};
    // "-l" goes in at index 2, right after "-S", giving "minisign -S -l -s …".
    if (form == SignatureForm::legacy) argv.insert(argv.begin() + 2, "-l");
    if (run_tool(argv) != 0) throw std::runtime_error("minisign could not sign");
    return read_file(signature);
}

std::string encode_base64(std::string_view bytes) {
    // sodium_init returns 0 on first success and 1 when already done, so repeated calls go
    // through.
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    // The encoded length counts the NUL: 3 bytes give 4 characters plus 1, resized to 4 below.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

}  // namespace vantorel::testing
