// The system's steps of a whole-file write: opening the destination as an ordinary open for
// writing opens it, making a replacement beside the file it reaches, and renaming that over the
// file's name. util/file_write.h says which steps a write takes. POSIX form in
// output_file_posix.cpp, Windows form in output_file_windows.cpp.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace platform {

struct TargetHandles;  // the system's handles on the destination, one kind per platform

// What a write to a name reaches. The system resolves the name, follows symbolic links with its
// own protections and checks access with the effective ids; the file stays open for writing
// while the object lives, so every later step concerns the very file that was checked.
struct OutputTarget {
  enum class State {
    Missing,   // no file by that name yet: a new one goes into the name's folder
    Refused,   // an ordinary open for writing is refused (permissions, a folder, a broken path)
    Existing,  // opened for writing
  };
  State state = State::Refused;
  bool regular = false;        // a regular file, not a device, FIFO, socket or console
  bool by_descriptor = false;  // reached through a name for an open descriptor (/dev/stdout, /dev/fd/N)
  bool named = false;          // the folder and name the file has are known and still lead to it
  uint64_t links = 0;          // its hard links

  explicit OutputTarget(const std::filesystem::path& path);
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  std::unique_ptr<TargetHandles> handles;
};

// A stream for the new content: a replacement beside the target, or the target itself. Until
// `commit` succeeds the destination's name is untouched by a replacement, and an object that
// dies uncommitted (a failed or throwing writer) closes its stream and removes its file.
struct OutputFile {
  enum class Result { Open, FolderNotWritable, OwnerNotKept, Failed };
  Result result = Result::Failed;
  std::FILE* stream = nullptr;  // set when Open

  // A new file in the target's folder with the permissions, owner and group of the file it
  // replaces (a new name gets the usual ones). Unnamed until committed where the file system
  // allows it; elsewhere it has a short random name, removed if the process is ended by SIGINT,
  // SIGTERM or SIGXFSZ (where these still have their default action).
  static OutputFile replacement(OutputTarget& target);
  // The target's own file, from its start; a regular file is emptied first.
  static OutputFile in_place(OutputTarget& target);

  // Flushes the content and syncs it to the disk; a replacement then takes the target's name
  // and the folder is synced. True when the content and every step reached the file; the stream
  // is closed either way.
  bool commit();

  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept
      : result(other.result), stream(other.stream), target(other.target), replacing(std::move(other.replacing)) {
    other.stream = nullptr;
    other.replacing.reset();
  }
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile();

  // The new file of a replacement: the system's handle on it until the stream takes it over (a
  // descriptor, or a HANDLE on Windows; -1 for none) and its temporary name (empty while it has none).
  struct NewFile {
    intptr_t handle = -1;
    std::filesystem::path name;
  };
  OutputTarget* target = nullptr;
  std::optional<NewFile> replacing;  // none when written in place
};

}  // namespace platform
