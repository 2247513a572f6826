/*
 * Joins a hand-over into one separator-delimited message and splits it again, sanitizing every
 * text on both sides.
 */
#include "platform/single_instance.hpp"

#include "core/utf8.hpp"

namespace vantorel {

std::string encode_handover(const Handover& handover) {
    std::string message = utf8::sanitize(handover.working_directory);
    for (const auto& argument : handover.arguments) {
        message += '\0';
        message += utf8::sanitize(argument);
    }
    return message;
}

Handover decode_handover(std::string_view message, char separator) {
    Handover handover;
    std::size_t end = message.find(separator);
    handover.working_directory = utf8::sanitize(message.substr(0, end));
    // Each separator found starts one more argument: "dir\0a\0" gives the arguments "a" and "",
    // and a message with no separator gives none.
    while (end != std::string_view::npos) {
        message.remove_prefix(end + 1);
        end = message.find(separator);
        handover.arguments.push_back(utf8::sanitize(message.substr(0, end)));
    }
    return handover;
}

}  // namespace vantorel
