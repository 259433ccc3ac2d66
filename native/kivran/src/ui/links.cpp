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

LinkCommand link_command(std::string_view url) {
#ifdef _WIN32
  // start takes its first quoted argument as a window title, so an empty one goes first.
  return {"cmd", {"/C", "start", "", std::string(url)}};
#else
  return {"xdg-open", {std::string(url)}};
#endif
}

void open_link(std::string_view url) {
  if (url.empty()) return;
  LinkCommand command = link_command(url);
  (void)platform::spawn_detached(std::string(command.program), command.args);
}

}  // namespace ui
