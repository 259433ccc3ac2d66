// Link targets and opening them with the system's opener.
#include "ui/links.h"

#include "platform/platform.h"

namespace ui {

std::string_view link_target(uint8_t id) {
  switch (id) {
    case kCreditLinkId: return kStoreUrl;
    case kMailLinkId: return kMailUrl;
    case kLogoLinkId: return kSiteUrl;
    default: return {};
  }
}

LinkCommand link_command(std::string_view url) { return {"xdg-open", {std::string(url)}}; }

std::string cmd_start_arguments(std::string_view url) {
  // start takes its first quoted argument as a window title, so an empty one goes first. The URL
  // stays unquoted: inside quotes a caret is no escape and %NAME% would still be expanded, while
  // a caret before % breaks the name so nothing is expanded.
  static constexpr std::string_view kSpecial = "^&|<>()%!";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "/C start \"\" ";
  for (char ch : url) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f || c == '"') {
      out += "^%";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      continue;
    }
    if (kSpecial.find(ch) != std::string_view::npos) out += '^';
    out += ch;
  }
  return out;
}

void open_link(std::string_view url) {
  if (url.empty()) return;
#ifdef _WIN32
  (void)platform::spawn_command_interpreter(cmd_start_arguments(url));
#else
  LinkCommand command = link_command(url);
  (void)platform::spawn_detached(std::string(command.program), command.args);
#endif
}

}  // namespace ui
