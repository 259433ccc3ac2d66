// The interface's texts and link targets, and handing a link to the system.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Link identifiers.
inline constexpr uint8_t kCreditLinkId = 0;  // opens the track's store page
inline constexpr uint8_t kMailLinkId = 1;    // opens a mail to the maker
inline constexpr uint8_t kLogoLinkId = 2;    // opens the maker's site
inline constexpr uint8_t kSoundLinkId = 3;   // toggles the sound

inline constexpr std::string_view kMailText = "hello@olvaten.example";
inline constexpr std::string_view kCreditText = "Ander Lumiq, Lumivasta";
inline constexpr std::string_view kStoreUrl = "https://olvaten.example/lumivasta";
inline constexpr std::string_view kMailUrl = "mailto:hello@olvaten.example";
inline constexpr std::string_view kSiteUrl = "https://olvaten.example/";

// The target of the credit line, the mail text or the logo; empty for the sound icon.
std::string_view link_target(uint8_t id);
// Hands a URL to the system's opener without a shell and without waiting; failures are ignored.
void open_link(std::string_view url);
// The program and arguments that open a URL on Linux (one argument, no shell).
struct LinkCommand {
  std::string_view program;
  std::vector<std::string> args;
};
LinkCommand link_command(std::string_view url);
// What follows "cmd.exe" to open a URL on Windows: /C start "" URL, the URL written by cmd's
// rules (every character cmd gives a meaning escaped with a caret; space, tab, quote and control
// characters, which would end or split it, percent-encoded as a URL reads them alike).
std::string cmd_start_arguments(std::string_view url);

}  // namespace ui
