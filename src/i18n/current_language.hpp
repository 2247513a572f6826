#pragma once
// The lock that holds the current language code. Its users are set_language, current_language
// and translate (i18n/translate.hpp); everything else goes through those. Exposed so that a
// test can put the failure mark on it.

#include <string>

#include "core/guarded.hpp"

namespace vantorel {

Guarded<std::string>& current_language_lock();

}  // namespace vantorel
