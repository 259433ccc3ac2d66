// Shared libraries opened at run time (the system's EGL for the GPU's software fallback).
#pragma once
#include <string>

namespace platform {

// Opens a shared library by file name; null when it cannot be loaded. Never closed.
void* open_library(const std::string& name);
// A symbol of a library opened by open_library; null when absent.
void* library_symbol(void* library, const char* name);

}  // namespace platform
