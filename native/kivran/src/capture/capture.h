// The off-line sub-commands: `render` (stills, sheet, crossing) and `bench`.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Each takes the arguments without the program path, the sub-command word first.
int run_render(const std::vector<std::string>& args);
int run_bench(const std::vector<std::string>& args);
// Ends the process through `fatal` when standard output could not be written (a full disk, a
// closed pipe): the printed lines belong to what the commands deliver.
void check_standard_output();
// Where an output named `text` on the command line goes: under the project root
// (util/resource.h), its dot segments left for the system to resolve; the path printed is this one.
std::filesystem::path output_path(std::string_view text);
// The stream of a status line about writing `destination`, so that the line never mixes into
// the file: standard output, else standard error, else none when both lead to the destination.
std::FILE* status_stream(const std::filesystem::path& destination);
