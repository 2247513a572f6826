#include "fakes/test_certificate.hpp"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fakes/file_bytes.hpp"
#include "fakes/temp_dir.hpp"

namespace vantorel::testing {

namespace {

// Prints which step failed, then aborts the whole test process.
[[noreturn]] void give_up(const char* what) {
    std::fprintf(stderr, "test certificate: %s failed\n", what);
    std::abort();
}

// Deleters that let unique_ptr free each OpenSSL object on every path out.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

void add_extension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is passed as both issuer and subject because it signs itself;
    // subject_key_identifier "hash" reads the subject's public key, so X509_set_pubkey must come
    // before these extensions.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) give_up("X509V3_EXT_conf_nid");
    const int added = X509_add_ext(certificate, extension, -1);
    // X509_add_ext adds a copy, so the local extension is freed whether or not adding worked.
    X509_EXTENSION_free(extension);
    if (added != 1) give_up("X509_add_ext");
}

// Writes what `write` puts into a memory BIO as the whole of `path`.
template <typename Write>
void write_pem(const std::filesystem::path& path, Write write) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) give_up("writing PEM");
    char* data = nullptr;
    // data points into the BIO's own buffer, which stays valid until bio is freed at the end of
    // this function, after the bytes are written.
    const long size = BIO_get_mem_data(bio.get(), &data);
    if (size <= 0 || !write_bytes(path, std::string_view(data, static_cast<std::size_t>(size)))) {
        give_up("writing a certificate file");
    }
}

// Whether the certificate's ECDSA signature has r and s of the curve's full 32 bytes.
bool full_length_signature(const X509* certificate) {
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, certificate);
    const unsigned char* der = ASN1_STRING_get0_data(signature);
    // The signature bit string holds the DER ECDSA-Sig-Value; parsing it gives r and s.
    ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature));
    if (parsed == nullptr) give_up("d2i_ECDSA_SIG");
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(parsed, &r, &s);
    // BN_num_bytes counts no leading zeros, so an r or s below 2^248 reports 31 bytes or fewer and
    // fails this test.
    const bool full = BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
    ECDSA_SIG_free(parsed);
    return full;
}

}  // namespace

TestCertificate make_test_certificate(const std::filesystem::path& folder) {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
    if (!key) give_up("EVP_EC_gen");

    std::unique_ptr<X509, CertificateDeleter> certificate(X509_new());
    if (!certificate) give_up("X509_new");
    X509* cert = certificate.get();
    // Version 2 encodes X.509 v3, the version that can carry the extensions added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour back, which tolerates a little clock skew, until seven days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
    X509_set_pubkey(cert, key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(cert, NID_subject_key_identifier, "hash");
    add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost,DNS:other.localhost");
    // Wine's crypt32 rejects an ECDSA signature whose r or s has fewer than 32 bytes (about one
    // signature in 128): Windows accepts them. Signing again gives another signature, so the
    // Windows tests under Wine never meet one by chance.
    for (int attempt = 0;; ++attempt) {
        // Each X509_sign replaces the previous signature; ECDSA draws a fresh random nonce, so the
        // retry gives a different r and s.
        if (X509_sign(cert, key.get(), EVP_sha256()) == 0) give_up("X509_sign");
        if (full_length_signature(cert)) break;
        if (attempt == 100) give_up("a full-length signature");
    }

    TestCertificate made{folder / "certificate.pem", folder / "key.pem"};
    write_pem(made.key_file, [&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    write_pem(made.certificate_file, [&](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
    return made;
}

const TestCertificate& test_certificate() {
    // Function-local statics are built once, even under concurrent callers, and destroyed in
    // reverse order at exit, so the folder with both files is removed last.
    static const TempDir folder;
    static const TestCertificate certificate = make_test_certificate(folder.path());
    return certificate;
}

}  // namespace vantorel::testing
