// Writing a whole file so that a failed or interrupted write never costs the previous file.
#pragma once
#include <cstdio>
#include <filesystem>
#include <functional>

// Writes the file at `path` with `write`, which gets an open stream and returns false when it
// could not produce the content. A regular file (or a name that does not exist yet) is written
// to a temporary file in the same folder, flushed and closed, then renamed over the final name;
// on any failure the temporary file is removed and the old file stays as it was. A destination
// that exists and is not a regular file (a device, a FIFO, /dev/stdout) is written in place.
// Symbolic links are followed: the file they lead to is the one replaced, the link stays; a
// link to an open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written in place.
// True only when every step succeeded. Parent folders are not created here.
bool write_file_safely(const std::filesystem::path& path, const std::function<bool(std::FILE*)>& write);
