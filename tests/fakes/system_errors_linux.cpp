/*
 * Linux's words for each SystemError, matched as the whole string with Eq; both missing-path cases
 * give errno 2's text, and an out-of-range value gives empty text.
 */
#include "fakes/system_errors.hpp"

namespace vantorel::testing {

namespace {

std::string text_of(SystemError error) {
    switch (error) {
        case SystemError::no_such_file:
        case SystemError::no_such_folder:
            return "No such file or directory (os error 2)";
        case SystemError::is_a_folder:
            return "Is a directory (os error 21)";
        case SystemError::not_a_folder:
            return "Not a directory (os error 20)";
    }
    return "";
}

}  // namespace

::testing::Matcher<std::string> system_error(SystemError error) {
    return ::testing::Eq(text_of(error));
}

}  // namespace vantorel::testing
