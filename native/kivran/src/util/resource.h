// Resource lookup: a bundle folder beside the executable, or the project's source tree.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

// The folder holding the program's own sources, fixed when the program is built.
fs::path source_dir();
// Maps a relative resource name ("shaders", "tracks/lumivasta.mp3", "olvaten.png") to a path.
fs::path resource(std::string_view name);
// The project root joined with a sub-folder: KIVRAN_ROOT when set; else, for the installed
// program, the current folder (the path is returned relative); else SOURCE_DIR/../..
fs::path project_dir(std::string_view sub);
// Marks this process as the installed program; called first thing by its main, before any
// lookup. The installed program reads its bundle alone, whatever the bundle holds (a resource
// missing from it is missing, never looked up in the source tree), and the program run from its
// build reads the source tree.
void mark_installed();
// The installed program's resource folder: "../Resources" beside its executable's folder. None
// for the program run from its build.
std::optional<fs::path> bundle_resource_root();
// The resource folder of the installed program at `exe`; the testable half of bundle_resource_root.
fs::path bundle_root_for(const fs::path& exe);
// What a missing font's message ends with: ": run <checkout>/scripts/fetch-fonts", or nothing
// inside a bundle, which has no such script.
std::string fetch_fonts_hint();
// base + "/" + name with backslashes of base turned to slashes and "." / ".." resolved.
fs::path join_normalized(const fs::path& base, std::string_view name);
// The source-tree rule of `resource` for a given project root (no bundle).
fs::path source_tree_resource(std::string_view name);
