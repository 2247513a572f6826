#pragma once
// The texts the program gives for the system's own errors, as each system words them: Linux's C
// library; on Windows FormatMessage, whose words differ between Windows and Wine, so there only
// the error's code is fixed.

#include <gmock/gmock.h>

#include <string>

namespace vantorel::testing {

enum class SystemError {
    no_such_file,    // a file that is not there, in a folder that is
    no_such_folder,  // a file in a folder that is not there
    is_a_folder,     // a folder read as a file
    not_a_folder,    // a folder made where a file stands on the way
};

// An error text that is the system's own, whole.
::testing::Matcher<std::string> system_error(SystemError error);

}  // namespace vantorel::testing
