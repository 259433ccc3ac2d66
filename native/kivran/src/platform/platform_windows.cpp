// Windows forms of the platform services.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <array>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "util/os_error.h"

namespace platform {
namespace {
// Converts UTF-8 to UTF-16 in two passes: the first call only measures, the second fills a buffer
// of that length. Empty input returns early because a zero-length conversion reports failure. If
// the measuring call fails, n is 0 and the result is empty.
std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring w(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
  return w;
}
// The handler and context are set by install_console_interrupt; g_interrupted records that the
// first console event has already been taken.
InterruptHandler g_handler = nullptr;
void* g_context = nullptr;
std::atomic<bool> g_interrupted{false};
// The first event calls the handler; a later one goes on to the system's own, which ends the process.
BOOL WINAPI on_console(DWORD) {
  // The exchange returns the previous flag, so only the first event runs the handler. Returning
  // FALSE passes the event to the next handler in the chain.
  if (!g_handler || g_interrupted.exchange(true)) return FALSE;
  g_handler(g_context);
  return TRUE;
}
}  // namespace

void show_error_box(std::string_view caption, std::string_view message) {
  MessageBoxW(nullptr, widen(message).c_str(), widen(caption).c_str(), MB_ICONERROR);
}

std::optional<bool> client_area_animation() {
  BOOL on = TRUE;
  if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0)) return std::nullopt;
  return on != FALSE;
}

std::optional<std::filesystem::path> executable_path() {
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, buf, DWORD(std::size(buf)));
  // The call truncates and returns the buffer length when the path does not fit, so n at or above
  // the size is treated as failure rather than returned as a cut path.
  if (n == 0 || n >= std::size(buf)) return std::nullopt;
  return std::filesystem::path(std::wstring(buf, n));
}

// Compares the volume serial and file index, so two different names for the same file match. A
// console or pipe behind the stream fails the information query and gives false.
bool is_stream_of(std::FILE* stream, const std::filesystem::path& path) {
  BY_HANDLE_FILE_INFORMATION out{}, named{};
  HANDLE std_out = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (std_out == nullptr || std_out == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(std_out, &out)) return false;
  // Access 0 only queries the file. The full share mode lets it open while the stream holds the
  // file. Backup semantics also lets a directory be opened.
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileInformationByHandle(file, &named);
  CloseHandle(file);
  return got && out.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         out.nFileIndexHigh == named.nFileIndexHigh && out.nFileIndexLow == named.nFileIndexLow;
}

namespace {
// The standard descriptors' handles at the start; a program started here is handed no others.
std::mutex inherited_lock;
std::array<intptr_t, 3> inherited{-1, -1, -1};
}  // namespace

// found keeps -1 for a descriptor that was closed at start, even after NUL fills it below.
// is_inherited_descriptor therefore never counts that replacement.
void note_inherited_descriptors() {
  std::array<intptr_t, 3> found{-1, -1, -1};
  for (int fd = 0; fd <= 2; fd++) {
    found[size_t(fd)] = _get_osfhandle(fd);
    if (found[size_t(fd)] != -1) continue;
    // The null device on a closed one, as on every system: no file of the program's own takes it.
    const int null = _open("NUL", _O_RDWR | _O_BINARY);
    // _open takes the lowest free descriptor, so null usually is fd already and stays there.
    // Otherwise it is duplicated onto fd and the extra descriptor closed.
    if (null >= 0 && null != fd) {
      _dup2(null, fd);
      _close(null);
    }
  }
  const std::lock_guard<std::mutex> hold(inherited_lock);
  inherited = found;
}

bool is_inherited_descriptor(int fd) {
  if (fd < 0 || fd > 2) return false;
  const intptr_t handle = _get_osfhandle(fd);
  const std::lock_guard<std::mutex> hold(inherited_lock);
  // True only while fd still maps to the OS handle recorded at start. A descriptor later
  // redirected with _dup2, or one that was closed at start, compares unequal.
  return handle != -1 && handle == inherited[size_t(fd)];
}

bool spawn_command_interpreter(const std::string& arguments) {
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  // Runs cmd.exe by full path from the system directory, so the search path is never consulted.
  // The command line repeats the name as its first word. The child inherits no handles, is not
  // waited for, and both returned handles are closed at once.
  std::wstring program = std::wstring(folder, n) + L"\\cmd.exe";
  std::wstring line = L"cmd.exe " + widen(arguments);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  return _wfopen(path.c_str(), widen(mode).c_str());
}

namespace {
FileBytes unreadable(std::string reason) { return {FileBytes::Outcome::Unreadable, {}, std::move(reason)}; }

// What a file that is no regular file is, as an error message says it.
std::string kind_of(unsigned mode) {
  if ((mode & _S_IFMT) == _S_IFDIR) return os_error_text(EISDIR);
  if ((mode & _S_IFMT) == _S_IFIFO) return "is a pipe";
  if ((mode & _S_IFMT) == _S_IFCHR) return "is a device";
  return "is no regular file";
}

// The type is checked again on the open descriptor, which catches a swap between the stat by name
// and the open. Reading continues past the reported size because the file may have grown. Example
// with limit 100000 and a 70000-byte file: 65536 bytes are read, then a short read of 4464 ends
// the loop. Only ferror tells a failed read from the end of the file.
FileBytes read_open_file(std::FILE* file, size_t limit) {
  struct _stat64 st {};
  if (_fstat64(_fileno(file), &st) != 0) return unreadable(os_error_text(errno));
  if ((st.st_mode & _S_IFMT) != _S_IFREG) return unreadable("was replaced while it was opened");
  if (uint64_t(st.st_size) > limit) return {FileBytes::Outcome::TooLarge, {}, {}};
  FileBytes out{FileBytes::Outcome::Read, {}, {}};
  char block[65536];
  for (;;) {
    const size_t n = std::fread(block, 1, sizeof block, file);
    // out.bytes never exceeds limit, so the subtraction cannot wrap.
    if (n > limit - out.bytes.size()) return {FileBytes::Outcome::TooLarge, {}, {}};
    out.bytes.append(block, n);
    if (n < sizeof block) return std::ferror(file) ? unreadable(os_error_text(EIO)) : out;
  }
}
}  // namespace

FileBytes read_regular_file(const std::filesystem::path& path, size_t limit) {
  // The type is asked of the name, and only a regular file is opened.
  struct _stat64 named {};
  if (_wstat64(path.c_str(), &named) != 0) return unreadable(os_error_text(errno));
  if ((named.st_mode & _S_IFMT) != _S_IFREG) return unreadable(kind_of(named.st_mode));
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return unreadable(os_error_text(errno));
  FileBytes out = read_open_file(file, limit);
  std::fclose(file);
  return out;
}

// Only the first install succeeds. The handler is stored before registering, so on_console already
// sees it when an event arrives.
bool install_console_interrupt(InterruptHandler on_interrupt, void* context) {
  if (g_handler) return false;
  g_handler = on_interrupt;
  g_context = context;
  return SetConsoleCtrlHandler(on_console, TRUE) != FALSE;
}

}  // namespace platform
#endif
