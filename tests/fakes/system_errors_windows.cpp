#include "fakes/system_errors.hpp"

namespace vantorel::testing {

namespace {

int code_of(SystemError error) {
    switch (error) {
        case SystemError::no_such_file:
            return 2;  // ERROR_FILE_NOT_FOUND
        case SystemError::no_such_folder:
        case SystemError::not_a_folder:
            return 3;  // ERROR_PATH_NOT_FOUND
        case SystemError::is_a_folder:
            return 5;  // ERROR_ACCESS_DENIED: Windows opens no folder as a file
    }
    return 0;
}

// The system's sentence, then the code.
std::string sentence_with_code(SystemError error) {
    return ".+\\. \\(os error " + std::to_string(code_of(error)) + "\\)";
}

}  // namespace

::testing::Matcher<std::string> system_error(SystemError error) {
    return ::testing::MatchesRegex(sentence_with_code(error));
}

}  // namespace vantorel::testing
