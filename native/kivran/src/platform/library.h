// Shared libraries opened at run time (the system's EGL for the GPU's software fallback), and
// where a loaded one lives.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Opens a shared library by file name; null when it cannot be loaded. Never closed.
void* open_library(const std::string& name);
// A symbol of a library opened by open_library; null when absent.
void* library_symbol(void* library, const char* name);
#ifndef _WIN32
// The folder of the loaded library (or the program) that defines the global function `name`;
// none when nothing loaded defines it.
std::optional<std::filesystem::path> folder_defining(const char* name);
#endif

}  // namespace platform
