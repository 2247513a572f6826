#pragma once
// The standard wording of HTTP statuses, for messages that name a status the way people know
// it ("400 Bad Request"). Pure; any thread.

#include <optional>
#include <string>

namespace vantorel {

// The standard reason phrase of `status` ("Bad Request" for 400); none for a status that has
// none.
std::optional<std::string> http_reason_phrase(int status);

}  // namespace vantorel
