/*
 * A Linux test process is never under Wine, so this gives false.
 */
#include "fakes/wine_check.hpp"

namespace vantorel::testing {

bool under_wine() { return false; }

}  // namespace vantorel::testing
