#pragma once
// The standard wording of HTTP statuses, for messages that name a status the way people know
// it ("400 Bad Request"). Pure; any thread.

#include <optional>
#include <string>

namespace vantorel {

// The reason phrase that IANA's HTTP Status Code Registry gives `status` ("Bad Request" for
// 400, "Too Many Requests" for 429); none for a status the registry leaves unassigned or marks
// unused (306, 418).
std::optional<std::string> http_reason_phrase(int status);

}  // namespace vantorel
