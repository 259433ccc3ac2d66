// The one fatal-error path: a line on standard error, an error box captioned "Kivran", exit code 1.
// `panic` is for broken internal invariants: a line on standard error and an abort, no box.
#pragma once
#include <string_view>

[[noreturn]] void fatal(std::string_view message);
[[noreturn]] void fatal_no_gpu();
[[noreturn]] void panic(std::string_view message);
