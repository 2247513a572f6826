// The URL standard's domain to ASCII over ICU.

#include <gtest/gtest.h>

#include "platform/idna.hpp"
#include "platform/idna_contract.hpp"

namespace vantorel {
namespace {

TEST(DomainToAscii, MapsAsBrowsersDo) {
    for (const idna_contract::Case& c : idna_contract::cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(domain_to_ascii(c.domain), c.ascii);
    }
}

}  // namespace
}  // namespace vantorel
