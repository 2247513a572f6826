#pragma once
// A throw-away self-signed certificate for 127.0.0.1 and localhost, for test HTTPS servers.
// Made once per test process (OpenSSL, an EC P-256 key) in a fresh temporary folder that is
// removed when the process exits. Thread-safe; aborts the test process if OpenSSL fails.

#include <filesystem>

namespace vantorel::testing {

struct TestCertificate {
    std::filesystem::path certificate_file;  // PEM; also the file a client trusts
    std::filesystem::path key_file;          // PEM private key
};

const TestCertificate& test_certificate();

// Another certificate like it, made anew in `folder` (for a client that trusts the wrong one).
TestCertificate make_test_certificate(const std::filesystem::path& folder);

}  // namespace vantorel::testing
