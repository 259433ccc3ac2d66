// Windows form of the whole-file write steps: CreateFileW opens the destination as an ordinary
// open for writing does, the replacement is a randomly named file beside it that stays marked
// for deletion until it is complete (so a process ended part-way leaves nothing), and
// MoveFileExW puts it over the final name, writing through. Paths are wide throughout. The new
// file has the permissions the folder gives new files; owners are not compared here, and a
// read-only file is refused as an ordinary open refuses it.
#ifdef _WIN32
#define _CRT_RAND_S  // rand_s from the system's random source
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <string>

#include "platform/output_file.h"

namespace fs = std::filesystem;

namespace platform {

struct TargetHandles {
  HANDLE file = INVALID_HANDLE_VALUE;  // the destination, open for writing; taken by a write in place
  fs::path name;                       // its own full name
};

namespace {

constexpr int kTries = 64;  // random names tried before giving up

unsigned random_word() {
  unsigned word = 0;
  if (rand_s(&word) != 0) word = unsigned(GetTickCount64()) ^ GetCurrentProcessId();
  return word;
}

// A short random name, so that any final name a folder takes leaves room for it and nobody can
// foresee it.
std::wstring temporary_name() {
  wchar_t text[32];
  swprintf(text, 32, L".kivran-%08x%08x.tmp", random_word(), random_word());
  return text;
}

void close_handle(HANDLE& h) {
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  h = INVALID_HANDLE_VALUE;
}

bool mark_for_deletion(HANDLE h, bool on) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = on ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != FALSE;
}

// A C stream over a handle, which it then owns.
std::FILE* stream_of(HANDLE& h) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) return nullptr;
  h = INVALID_HANDLE_VALUE;
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
  return f;
}

}  // namespace

OutputTarget::OutputTarget(const fs::path& path) : handles(std::make_unique<TargetHandles>()) {
  TargetHandles& h = *handles;
  h.file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h.file == INVALID_HANDLE_VALUE) {
    const fs::path name = path.filename();
    if (GetLastError() != ERROR_FILE_NOT_FOUND || name.empty() || name == L"." || name == L"..") return;
    h.name = path;
    state = State::Missing;
    return;
  }
  state = State::Existing;
  regular = GetFileType(h.file) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!regular || !GetFileInformationByHandle(h.file, &info)) return;
  links = info.nNumberOfLinks;
  wchar_t real[32768];
  DWORD n = GetFinalPathNameByHandleW(h.file, real, DWORD(std::size(real)), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= std::size(real)) return;
  h.name = fs::path(std::wstring(real, n));
  named = true;
}

OutputTarget::~OutputTarget() { close_handle(handles->file); }

OutputFile OutputFile::replacement(OutputTarget& target) {
  OutputFile out;
  out.target = &target;
  NewFile& h = out.replacing.emplace();
  HANDLE file = INVALID_HANDLE_VALUE;
  const fs::path& final_name = target.handles->name;
  const fs::path folder = final_name.has_parent_path() ? final_name.parent_path() : fs::path(L".");
  for (int attempt = 0; attempt < kTries && file == INVALID_HANDLE_VALUE; attempt++) {
    h.name = folder / temporary_name();
    file = CreateFileW(h.name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    if (error != 0) {
      h.name.clear();
      out.result = error == ERROR_ACCESS_DENIED ? Result::FolderNotWritable : Result::Failed;
      return out;
    }
  }
  h.handle = reinterpret_cast<intptr_t>(file);
  if (file == INVALID_HANDLE_VALUE || !mark_for_deletion(file, true)) return out;
  out.stream = stream_of(file);
  h.handle = reinterpret_cast<intptr_t>(file);  // none once the stream owns it
  if (!out.stream) return out;
  std::setvbuf(out.stream, nullptr, _IOFBF, 1 << 16);
  out.result = Result::Open;
  return out;
}

OutputFile OutputFile::in_place(OutputTarget& target) {
  OutputFile out;
  out.target = &target;
  HANDLE& file = target.handles->file;
  if (file == INVALID_HANDLE_VALUE) return out;
  if (target.regular && (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(file)))
    return out;
  out.stream = stream_of(file);
  if (out.stream) out.result = Result::Open;
  return out;
}

bool OutputFile::commit() {
  if (!stream) return false;
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  bool ok = std::fflush(stream) == 0 && !std::ferror(stream);
  if (replacing) {
    ok = ok && FlushFileBuffers(file) && mark_for_deletion(file, false);
  } else if (target->regular) {
    ok = ok && FlushFileBuffers(file);
  }
  ok = std::fclose(stream) == 0 && ok;
  stream = nullptr;
  if (ok && replacing) {
    close_handle(target->handles->file);  // so that nothing of this process holds the old file
    ok = MoveFileExW(replacing->name.c_str(), target->handles->name.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (ok) replacing->name.clear();
  }
  return ok;
}

OutputFile::~OutputFile() {
  if (stream) std::fclose(stream);  // the replacement is marked for deletion until committed
  if (!replacing) return;
  HANDLE file = reinterpret_cast<HANDLE>(replacing->handle);
  close_handle(file);
  if (!replacing->name.empty()) DeleteFileW(replacing->name.c_str());
}

}  // namespace platform
#endif
