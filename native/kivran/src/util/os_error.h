// Wording of operating-system errors in the program's messages.
#pragma once
#include <string>

// The system's text for an errno value, starting in lower case ("permission denied").
std::string os_error_text(int error);
