// Wording of operating-system errors in the program's messages.
#pragma once
#include <string>
#include <system_error>

// The system's text for an errno value, starting in lower case ("permission denied").
std::string os_error_text(int error);
// The same for an error the standard library reports, such as one of std::filesystem.
std::string os_error_text(const std::error_code& error);
