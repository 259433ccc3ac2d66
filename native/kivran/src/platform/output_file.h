// Whole-file writes, the way careful editors save: a failed or interrupted write never costs the
// file that was there. POSIX form in output_file_posix.cpp, Windows form in output_file_windows.cpp.
#pragma once
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace platform {

// How a write ended: empty when the whole file was written, else why not, in the system's
// words ("permission denied", "no space left on device").
struct WriteResult {
  std::string reason;
  explicit operator bool() const { return reason.empty(); }
};

// Writes the file at `path` with `write`, which gets an open stream and returns false when it
// could not produce the content (when it throws, the exception passes on and nothing is left
// behind either; when it gives up without a system error, the reason says so and the caller may
// name what failed). A last name that names no file ("", ".", "..") is refused before anything
// is made, and so are a ".." after a missing name and a name longer than the file system takes;
// missing folders are then made as `mkdir -p` makes them, and a folder that cannot be made is
// reported with its own error. The last name is then opened in its folder as an ordinary open
// for writing opens it, so the system follows symbolic links with its own protections and checks
// access with the effective ids. The write is then
// - refused where that open is refused (or where the shell's `>` would be): nothing changes;
// - sent through the descriptor itself where the name is one of the descriptors the caller handed
//   over (platform::note_inherited_descriptors), open for writing, in a folder /proc lists this
//   process's descriptors in (/dev/stdout, /dev/fd/N, the number as the system writes it), which
//   is never opened again: at its offset, appending where it appends; such a name for any other
//   number ("bad file descriptor": none, or one of this program's own) is refused and nothing is
//   opened through it;
// - in place where a rename would lose something the file has or cannot be made: a device,
//   FIFO or other file that is not a regular one, a file with other hard links, a POSIX ACL or
//   extended attributes (those the system's security policy sets on every file aside), a mount
//   point, an owner or group the new file cannot take, a folder that takes no new file or only
//   appends. A failure part-way leaves the file part-written, as any write in place does;
// - otherwise a replacement: the content goes to a private file beside the final one (unnamed
//   where the system allows it), which takes the old file's owner, group and permissions and no
//   ACL from the folder, is synced and renamed over the final name only when complete (a folder
//   that cannot be synced then is reported as such: the new file is in place).
// No temporary outlives the write, nor does a file made through a dangling link for a write that
// did not succeed. A signal that ends the process by default (and still had its default action
// when the first write began) removes such a name before the process ends, also when further
// ending signals arrive meanwhile, in any thread (signals.h); so does the console interrupt's
// second signal. SIGKILL, or a signal this program handles or ignores, leaves it. Where the
// system makes unnamed files and /proc is mounted, a temporary has no name to leave.
WriteResult write_whole_file(const std::filesystem::path& path, const std::function<bool(std::FILE*)>& write);

// The caller's descriptor a write to `path` goes through, as write_whole_file decides it (with no
// folder made); -1 where the path is opened as a name, or refused.
int descriptor_written_through(const std::filesystem::path& path);

}  // namespace platform
