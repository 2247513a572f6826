#pragma once
// MinisignSigner: a key pair made by Debian's minisign tool in a temporary folder, and
// signatures made with it, so the program's verifier is checked against the format's own
// implementation (on Windows too: the tests run under Wine, which can start the Linux tool).
// Throws when the tool fails or is missing.
//
//     MinisignSigner signer;
//     std::string signature = signer.sign("artifact bytes");   // prehashed ("ED")
//     verify_minisign("artifact bytes", signature, key_from(signer.public_key_base64()));

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/temp_dir.hpp"

namespace vantorel::testing {

enum class SignatureForm {
    prehashed,  // BLAKE2b-512 of the file is signed: minisign's default
    legacy,     // the file itself is signed (minisign -l)
};

class MinisignSigner {
  public:
    MinisignSigner();

    // The public-key file as it is written (two lines), and its Base64 as the program's
    // configuration holds it.
    std::string public_key_file() const;
    std::string public_key_base64() const;

    // The text of the signature file of `bytes`.
    std::string sign(std::string_view bytes, SignatureForm form = SignatureForm::prehashed,
                     const std::string& trusted_comment = "timestamp:1700000000") const;

  private:
    TempDir m_folder;
};

// Standard Base64 with padding (libsodium's).
std::string encode_base64(std::string_view bytes);

// Runs the Linux program `argv` (argv[0] searched in PATH), its output discarded, and waits for
// it; its exit code, or -1 when it could not start or did not exit normally. A Windows test
// runs it from inside Wine, on the Linux machine Wine runs on (run_tool_windows.cpp).
int run_tool(const std::vector<std::string>& argv);

// How a program that run_tool starts names `path`: the path itself on Linux, its Linux form
// under Wine.
std::string tool_path(const std::filesystem::path& path);

}  // namespace vantorel::testing
