// The off-line sub-commands: `render` (stills, sheet, crossing) and `bench`.
#pragma once
#include <string>
#include <vector>

// Each takes the arguments without the program path, the sub-command word first.
int run_render(const std::vector<std::string>& args);
int run_bench(const std::vector<std::string>& args);
// Ends the process through `fatal` when standard output could not be written (a full disk, a
// closed pipe): the printed lines belong to what the commands deliver.
void check_standard_output();
