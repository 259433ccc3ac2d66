// Operating-system services the piece needs, behind one small interface. This folder is the only
// one that includes SDL or an operating-system header.
#pragma once
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A modal error box with no owner window; returns when dismissed, or at once without a display.
void show_error_box(std::string_view caption, std::string_view message);
// The desktop's setting for animating controls and window contents; none when it can't be read.
std::optional<bool> client_area_animation();
// The running executable's path, or the path it was started by where the system can't say.
std::optional<std::filesystem::path> executable_path();
// True when `path` names the file, pipe or device `stream` writes to; a name of one of the
// caller's descriptors is judged as the whole-file writer judges it (output_file.h).
bool is_stream_of(std::FILE* stream, const std::filesystem::path& path);

// The descriptors the caller handed over: those open when the program started. Called first
// thing in main, before anything of the program's own is opened, it records them, and holds the
// null device on a standard descriptor (input, output, error) that is closed, so that nothing the
// program opens later takes that number and no message of its own lands in a file of its own.
// A later call records the descriptors open then instead.
void note_inherited_descriptors();
// Whether `fd` is one of the recorded descriptors and still the file it was at the start (a
// number the program closed and then reused for a file of its own is not). None is before the
// record is made.
bool is_inherited_descriptor(int fd);
#ifndef _WIN32
// Starts a program (looked up on PATH) with its arguments, without a shell and without waiting.
// The child starts with no signal blocked and every signal at its default action.
bool spawn_detached(const std::string& program, const std::vector<std::string>& args);
#else
// Starts the command interpreter of the system folder (never one found through the current
// folder or PATH) as "cmd.exe " + `arguments`, without waiting; the arguments are taken as they
// stand, so they must already follow cmd's rules.
bool spawn_command_interpreter(const std::string& arguments);
#endif
// Opens a file as std::fopen does, with a path in the system's own form (wide on Windows).
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// The bytes of the regular file at `path` when it holds at most `limit` of them. The size the
// system gives for the opened file is checked before anything is read, and the read itself stops
// after `limit` + 1 bytes, since some files (those under /proc) say they hold none. Anything but
// a regular file (a folder, a pipe, a device) is unreadable: its type is asked of the name, and it
// is never opened; a file replaced by another between that question and the open is unreadable.
struct FileBytes {
  enum class Outcome { Read, Unreadable, TooLarge } outcome = Outcome::Unreadable;
  std::string bytes;   // when Read
  std::string reason;  // when Unreadable: the system's error text or what the file is ("is a FIFO")
};
FileBytes read_regular_file(const std::filesystem::path& path, size_t limit);

// Console interrupt: a thread named "ctrl-c" waits for SIGINT / SIGTERM (Windows: a console
// control handler) and calls `on_interrupt` at the first. A second one ends the process at once,
// as that signal's default action does (the system's own handler on Windows), after removing
// the names signals.h keeps. The handler is a plain function taking a context pointer; it runs
// on that thread. False when it cannot be set up (or already is). POSIX form in signals_posix.cpp.
using InterruptHandler = void (*)(void* context);
bool install_console_interrupt(InterruptHandler on_interrupt, void* context);

}  // namespace platform
