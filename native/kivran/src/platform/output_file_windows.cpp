// Windows form of the whole-file write: CreateFileW opens the destination as an ordinary open
// for writing does (a read-only file is refused as that open refuses it); the new content goes
// to a randomly named file beside the final one, marked for deletion until it is complete, so a
// process ended part-way leaves nothing. ReplaceFileW puts it over an existing file, keeping that
// file's ACL, owner, attributes and streams; MoveFileExW gives a new name its file. Paths are
// wide throughout.
#ifdef _WIN32
#define _CRT_RAND_S  // rand_s from the system's random source
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/output_file.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr int kTries = 64;  // random names tried before giving up
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system's words for an error, lower-cased and without the full stop, to sit inside a sentence.
WriteResult failure(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = n ? std::wstring(text, n) : L"Error " + std::to_wstring(error);
  LocalFree(text);
  while (!wide.empty() && (iswspace(wide.back()) || wide.back() == L'.')) wide.pop_back();
  std::string utf8(size_t(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), nullptr, 0, nullptr, nullptr)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), utf8.data(), int(utf8.size()), nullptr, nullptr);
  if (!utf8.empty() && utf8[0] >= 'A' && utf8[0] <= 'Z') utf8[0] = char(utf8[0] - 'A' + 'a');
  return {utf8.empty() ? "unknown error" : utf8};
}

// The words of an error from the standard library, in the category it comes in: the system's own
// codes, or (as MinGW's library gives them) the C library's.
WriteResult failure(const std::error_code& error) {
  if (error.category() == std::system_category()) return failure(DWORD(error.value()));
  std::string text = error.message();
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
  return {text.empty() ? "unknown error" : text};
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  void close() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
  bool open() const { return h != INVALID_HANDLE_VALUE; }
};

unsigned random_word() {
  unsigned word = 0;
  if (rand_s(&word) != 0) word = unsigned(GetTickCount64()) ^ GetCurrentProcessId();
  return word;
}

bool mark_for_deletion(HANDLE h, bool on) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = on ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != FALSE;
}

// Writes the content through a stream over `h` (which it takes) and flushes it to the disk.
WriteResult write_out(Handle& h, bool flush_to_disk, const std::function<bool(std::FILE*)>& write) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h.h), _O_WRONLY | _O_BINARY);
  if (fd < 0) return failure(ERROR_INVALID_HANDLE);
  const HANDLE raw = std::exchange(h.h, INVALID_HANDLE_VALUE);
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) {
    _close(fd);
    return failure(ERROR_NOT_ENOUGH_MEMORY);
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(f, std::fclose);
  std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  SetLastError(0);
  if (!write(f) || std::ferror(f) || std::fflush(f) != 0 || (flush_to_disk && !FlushFileBuffers(raw)))
    return failure(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
  return std::fclose(stream.release()) == 0 ? WriteResult{} : failure(ERROR_WRITE_FAULT);
}

// The write once the destination is open (or known to be a new name): a replacement where the
// file is a disk file with one name, else in place, the file itself emptied first where it is a
// disk file.
// `final_name` gets the file's own full name where it is known.
WriteResult write_to(const fs::path& path, Handle& file, bool created, const std::function<bool(std::FILE*)>& write,
                     fs::path& final_name) {
  // The file's own full name, through any link; a new name stays as given.
  final_name = file.open() ? fs::path() : path;
  bool replace = !file.open();
  if (file.open() && GetFileType(file.h) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info{};
    std::wstring real(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(file.h, real.data(), DWORD(real.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    replace = GetFileInformationByHandle(file.h, &info) && info.nNumberOfLinks == 1 && n > 0 && n < real.size();
    if (replace) final_name = fs::path(real.substr(0, n));
  }
  if (replace) {
    const fs::path folder = final_name.has_parent_path() ? final_name.parent_path() : fs::path(L".");
    fs::path temporary;
    Handle fresh;
    DWORD error = 0;
    for (int attempt = 0; attempt < kTries && !fresh.open(); attempt++) {
      wchar_t text[32];
      swprintf(text, 32, L".kivran-%08x%08x.tmp", random_word(), random_word());
      fresh.h = CreateFileW((folder / text).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
      error = fresh.open() ? 0 : GetLastError();
      if (fresh.open()) temporary = folder / text;
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    if (fresh.open() && !mark_for_deletion(fresh.h, true)) {
      error = GetLastError();
      fresh.close();
      DeleteFileW(temporary.c_str());
    }
    if (!error) {
      // Unmarked once complete, then closed with the stream.
      WriteResult written = write_out(fresh, true, [&](std::FILE* f) {
        return write(f) && std::fflush(f) == 0 &&
               mark_for_deletion(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), false);
      });
      if (!written) return written;
      const bool existed = file.open() && !created;
      file.close();  // so that nothing of this process holds the old file
      const BOOL moved =
          existed ? ReplaceFileW(final_name.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                  : MoveFileExW(temporary.c_str(), final_name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      if (moved) return {};
      error = GetLastError();
      DeleteFileW(temporary.c_str());
      return failure(error);
    }
    if (!file.open() || error != ERROR_ACCESS_DENIED) return failure(error);
  }
  const bool disk = GetFileType(file.h) == FILE_TYPE_DISK;
  if (disk && (SetFilePointer(file.h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(file.h)))
    return failure(GetLastError());
  return write_out(file, disk, write);
}

}  // namespace

// The system gives no names to a process's descriptors here: every path is opened as a name.
int descriptor_written_through(const fs::path&) { return -1; }

WriteResult write_whole_file(const fs::path& path, const std::function<bool(std::FILE*)>& write) {
  // The last name first: a path that names no file makes nothing. Then the missing folders.
  const fs::path last = path.filename();
  if (last.empty() || last == L"." || last == L"..") return failure(ERROR_DIRECTORY);
  if (last.native().size() > 255) return failure(ERROR_FILENAME_EXCED_RANGE);  // longer than the file systems take
  // The system takes ".." by the name before it, so the folders are the ones the path passes.
  if (path.has_parent_path()) {
    std::error_code made;
    fs::create_directories(path.parent_path().lexically_normal(), made);
    if (made) return failure(made);
  }
  Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD error = file.open() ? 0 : GetLastError();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  bool created = false;
  if (error == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A link to a file not made yet: the ordinary open makes that file, and the link stays.
    file.h = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = file.open() ? 0 : GetLastError();
    created = file.open();
  }
  if (error && error != ERROR_FILE_NOT_FOUND) return failure(error);
  // A file made through a dangling link goes again, by its own full name, unless the write succeeds.
  fs::path final_name;
  const auto unmake = [&] {
    if (created && !final_name.empty()) DeleteFileW(final_name.c_str());
  };
  try {
    const WriteResult written = write_to(path, file, created, write, final_name);
    if (!written) unmake();
    return written;
  } catch (...) {
    unmake();
    throw;
  }
}

}  // namespace platform
#endif
