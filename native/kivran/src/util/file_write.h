// Writing a whole file so that a failed or interrupted write never costs the previous file.
#pragma once
#include <cstdio>
#include <filesystem>
#include <functional>

// Writes the file at `path` with `write`, which gets an open stream and returns false when it
// could not produce the content (when it throws, the exception passes on and nothing is left
// behind either). The destination is first opened as an ordinary open for writing opens it: the
// system follows symbolic links, with its own protections, and checks access with the effective
// user and group ids. Then the write is, the way careful editors save:
// - refused where that open is refused (a file the user may not write, a folder, a name in a
//   folder that does not exist): nothing is created or changed;
// - a replacement for a new name, or for a regular file with no other hard link whose owner and
//   group the new file can take: the content goes to a file beside it (unnamed where the file
//   system allows it, else under a short random name) with the old file's permissions, owner
//   and group, is synced and renamed over the final name only when complete, and the folder is
//   synced after; any failure leaves the old file as it was;
// - in place where a rename would lose something: a device, FIFO or other file that is not a
//   regular one (/dev/null, /dev/full), a name for an open descriptor (/dev/stdout, /dev/fd/N),
//   a file with other hard links, one whose owner or group the new file could not take, or one
//   in a folder where no new file can be made. A failure part-way there leaves it part-written,
//   as any write in place does.
// A symbolic link stays a link; the file it leads to is the one written. No temporary file
// outlives the process, even one ended by SIGINT, SIGTERM or SIGXFSZ. True only when every step
// succeeded. Parent folders are not created here.
bool write_file_safely(const std::filesystem::path& path, const std::function<bool(std::FILE*)>& write);
