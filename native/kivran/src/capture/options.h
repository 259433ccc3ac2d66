// Command-line rules of the capture sub-commands: value options, flags, numbers, the `--at`
// list, pixel sizes and the text forms of numbers in file names and printed lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

// The argument after the first argument exactly equal to `word`; none when the word is absent
// or is the last argument. Searching starts at args[0].
std::optional<std::string> value_option(const std::vector<std::string>& args, std::string_view word);
// True when any argument is exactly `word`.
bool flag(const std::vector<std::string>& args, std::string_view word);
// A value option parsed as a float; `fallback` when absent or not a number.
double number_option(const std::vector<std::string>& args, std::string_view word, double fallback);
// The comma-separated list of `--at`: pieces trimmed of Unicode white space, junk skipped.
std::vector<double> fraction_list(std::string_view text);
// Truncation toward zero; negative and NaN give 0, values beyond the range saturate.
uint32_t to_u32(double value);
size_t to_size(double value);
// Argument 1 when present and not an option, else "stills".
std::string render_mode(const std::vector<std::string>& args);

// Four decimals ("0.0500"), and the shortest decimal that reads back ("0.05", "1", "NaN", "inf").
std::string fixed4(double value);
std::string shortest(double value);

// The options of `render stills` and `render sheet`, read with the rules above.
struct RenderOptions {
  std::string mode;
  std::vector<double> at;  // journey fractions, one still each
  double preroll = 3.0;
  double ratio = 1.0;
  double width = 1920.0;  // logical units
  double height = 1080.0;
  bool sweep = false;
  bool click = false;
  bool interface = false;
  std::string folder;  // the stills' folder as given (or the default)
  std::string sheet;   // the sheet file as given (or the default); sheet mode only
  size_t columns = 1;  // sheet columns, at least 1
  uint32_t width_px = 0;
  uint32_t height_px = 0;
};

RenderOptions parse_render_options(const std::vector<std::string>& args);

// The words one mode of a capture command takes.
struct ModeWords {
  std::string_view name;                     // as messages name the mode: "render stills", "bench"
  std::vector<std::string_view> values;      // options followed by a value
  std::vector<std::string_view> numbers;     // the value options whose value is a number
  std::vector<std::string_view> flags;       // options standing alone
};
const ModeWords& render_words(std::string_view mode);  // "stills", "sheet" or "crossing"
const ModeWords& bench_words();

// The first fault of a command line against the words of its mode, as the one line that
// reports it: an unknown word, a value option with nothing after it, a number that does not
// parse. Arguments from `first` on are read (the command and mode words come before).
std::optional<std::string> argument_error(const std::vector<std::string>& args, size_t first, const ModeWords& words);
// The same, then the values whose run could never finish or whose result cannot exist:
// non-finite prerolls and counts, a count beyond 64 bits, a recording the WAV format cannot
// hold, an `--at` list without a fraction.
std::optional<std::string> render_argument_error(const std::vector<std::string>& args);
std::optional<std::string> bench_argument_error(const std::vector<std::string>& args);

// The longest recording whose frame count n keeps the WAV size fields (36 + 4n) in 32 bits.
constexpr uint64_t WAV_MAX_FRAMES = (0xFFFFFFFFull - 36) / 4;

}  // namespace capture
