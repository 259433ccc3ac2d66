// The system's error texts, shaped to follow a colon in a message.
#include "util/os_error.h"

#include <cctype>
#include <system_error>

std::string os_error_text(int error) { return os_error_text(std::error_code(error, std::generic_category())); }

std::string os_error_text(const std::error_code& error) {
  std::string text = error.message();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}
