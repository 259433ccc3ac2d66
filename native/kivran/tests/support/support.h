// Helpers shared by the tests: child processes under a time limit, scratch folders, file contents.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test {

struct ChildResult {
  int exit_code = -1;  // -1 when killed by a signal or by the time limit
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs argv[0] with the given arguments; `env` entries set (or, with a none value, remove)
// variables on top of this process's environment. Killed after `timeout_seconds`.
ChildResult run_child(const std::vector<std::string>& argv,
                      const std::map<std::string, std::optional<std::string>>& env = {},
                      double timeout_seconds = 60.0);

// A fresh, empty folder under the system's temporary folder, removed when the object dies.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// The whole content of a file; empty when it cannot be read.
std::string read_all(const std::filesystem::path& path);

// The built program and the project root.
std::string kivran_binary();
std::filesystem::path project_root();

}  // namespace test
