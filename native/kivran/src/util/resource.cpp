// Resource lookup and path normalisation.
#include "util/resource.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "util/fatal.h"

#ifndef KIVRAN_SOURCE_DIR
#error "KIVRAN_SOURCE_DIR must be defined by the build"
#endif

// Fixed by the build through KIVRAN_SOURCE_DIR.
fs::path source_dir() { return fs::path(KIVRAN_SOURCE_DIR); }

namespace {
// Set by mark_installed and read only by bundle_resource_root.
std::atomic<bool> installed{false};
}

void mark_installed() { installed = true; }

// Left unnormalised: an exe at /app/bin/k gives /app/bin/../Resources.
fs::path bundle_root_for(const fs::path& exe) { return exe.parent_path() / "../Resources"; }

std::optional<fs::path> bundle_resource_root() {
  if (!installed) return std::nullopt;
  auto exe = platform::executable_path();
  // An installed program with no known executable path can't find its resources, so it stops.
  if (!exe) fatal("Couldn't find the path of this program, beside which its resources are installed.");
  return bundle_root_for(*exe);
}

// The bundle root, looked up once per process.
static const std::optional<fs::path>& bundle_root() {
  static std::once_flag once;
  static std::optional<fs::path> root;
  // Computed once, so a mark_installed call after the first lookup changes nothing.
  std::call_once(once, [] { root = bundle_resource_root(); });
  return root;
}

fs::path project_dir(std::string_view sub) {
  // KIVRAN_ROOT wins even in the installed program.
  if (const char* root = std::getenv("KIVRAN_ROOT")) return fs::path(root) / fs::path(sub);
  // The installed program has no project around it: its outputs go under the current folder.
  if (bundle_root()) return fs::path(sub);
  // The checkout's own root is written plainly; what the caller names is left to the system.
  return (source_dir() / "../..").lexically_normal() / fs::path(sub);
}

std::string fetch_fonts_hint() {
  if (bundle_root()) return "";
  return ": run " + project_dir("scripts/fetch-fonts").string();
}

fs::path source_tree_resource(std::string_view name) {
  // Matched by prefix: "tracks/a.mp3" maps to project_dir("public")/tracks/a.mp3, and "shaders/x"
  // to the project's src folder.
  if (name.size() >= 7 && name.substr(0, 7) == "shaders") return project_dir("src") / fs::path(name);
  if (name.size() >= 6 && name.substr(0, 6) == "tracks") return project_dir("public") / fs::path(name);
  if (name == "icon.png") return source_dir() / "assets" / fs::path(name);
  return source_dir() / "vendor" / fs::path(name);
}

fs::path resource(std::string_view name) {
  // Inside a bundle every name is looked up there, with no fallback to the source tree.
  if (const auto& root = bundle_root()) return *root / fs::path(name);
  return source_tree_resource(name);
}

fs::path join_normalized(const fs::path& base, std::string_view name) {
  std::string text = base.string();
  for (char& c : text)
    if (c == '\\') c = '/';
  text += '/';
  text += name;
  bool absolute = !text.empty() && text[0] == '/';
  std::vector<std::string> kept;
  size_t start = 0;
  // The <= takes in the piece after the last slash; base "a\b" with name "../c" gives pieces a, b,
  // .., c and the result "a/c".
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(start, end - start);
    start = end + 1;
    // Empty pieces from doubled or leading slashes are dropped; a leading slash was already
    // recorded in `absolute`.
    if (piece.empty() || piece == ".") continue;
    // A ".." removes only a real name before it; with nothing to remove it is kept, so "../x"
    // stays "../x".
    if (piece == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
      continue;
    }
    kept.push_back(piece);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); i++) {
    if (i) out += '/';
    out += kept[i];
  }
  return fs::path(out);
}
