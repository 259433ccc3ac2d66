// Run-time loading of shared libraries: dlopen on Linux, LoadLibraryA on Windows.
#include "platform/library.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform {

#ifdef _WIN32
void* open_library(const std::string& name) { return reinterpret_cast<void*>(LoadLibraryA(name.c_str())); }
void* library_symbol(void* library, const char* name) {
  return library ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
}
#else
void* open_library(const std::string& name) { return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* library_symbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

std::optional<std::filesystem::path> folder_defining(const char* name) {
  // The definition itself, not a stub the program may hold for it.
  void* symbol = dlsym(RTLD_DEFAULT, name);
  Dl_info info{};
  if (!symbol || !dladdr(symbol, &info) || !info.dli_fname || !*info.dli_fname) return std::nullopt;
  return std::filesystem::path(info.dli_fname).parent_path();
}
#endif

}  // namespace platform
