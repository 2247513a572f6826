/*
 * Converts a domain name to ASCII with ICU's UTS #46 processing, set up once per process.
 * domain_to_ascii writes into a buffer sized from the input, grows it once if ICU reports
 * overflow, and accepts the result only when ICU flags no error outside the ignored set.
 */
#include "platform/idna.hpp"

#include <unicode/uidna.h>

#include <climits>
#include <cstdint>
#include <memory>

namespace vantorel {

namespace {

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The URL standard's settings: nontransitional processing with the bidi and joiner checks,
// without the STD3 rules.
const UIDNA* url_standard_idna() {
    // Opened once, on first use, and closed at exit; if opening fails it stays null and every
    // conversion returns nullopt.
    static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        if (U_FAILURE(status)) made = nullptr;
        return std::unique_ptr<UIDNA, IdnaCloser>(made);
    }();
    return idna.get();
}

// The checks the URL standard leaves out (CheckHyphens and VerifyDnsLength are off).
constexpr std::uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                         UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    const UIDNA* idna = url_standard_idna();
    // Longer input is refused so that its size still fits the int32_t lengths ICU takes.
    if (idna == nullptr || domain.size() > INT_MAX / 4) return std::nullopt;
    // First guess is four output bytes per input byte plus 64, so a 10-byte name gets a 104-byte
    // buffer.
    std::string ascii(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = uidna_nameToASCII_UTF8(
            idna, domain.data(), static_cast<int32_t>(domain.size()), ascii.data(),
            static_cast<int32_t>(ascii.size()), &info, &status);
        // On overflow ICU returns the needed length; the buffer is regrown to that plus one and
        // the call retried once, and a second overflow fails below.
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            ascii.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        // Ill-formed UTF-8 is an error of the call itself.
        if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0 || length <= 0) {
            return std::nullopt;
        }
        ascii.resize(static_cast<std::size_t>(length));
        return ascii;
    }
    return std::nullopt;
}

}  // namespace vantorel
