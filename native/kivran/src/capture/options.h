// Command-line rules of the capture sub-commands: value options, flags, numbers, the `--at`
// list, pixel sizes and the text forms of numbers in file names and printed lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace capture {

// Loose lookups for tools without a table of words (the commands read theirs once, below).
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
// The frames of `seconds` at `rate`: the ceiling of the product of the decimal as written, so a
// product that misses a whole frame only by its rounding (1.1 s at 48 kHz gives 52800.00000000001)
// is that frame. Negative and NaN give 0; the count saturates.
uint64_t frames_of(double seconds, double rate);
// Argument 1 when present and not an option, else "stills".
std::string render_mode(const std::vector<std::string>& args);

// Four decimals ("0.0500"), and the shortest decimal that reads back ("0.05", "1", "NaN", "inf").
std::string fixed4(double value);
std::string shortest(double value);

// How an option of a mode is written: alone, or followed by a value (any text, or a number).
enum class OptionKind { Flag, Text, Number };
struct OptionWord {
  std::string_view word;
  OptionKind kind;
};
// The words one mode of a capture command takes, value options first, in the order messages
// list them.
struct ModeWords {
  std::string_view name;  // as messages name the mode: "render stills", "bench"
  std::vector<OptionWord> options;
};
const ModeWords& render_words(std::string_view mode);  // "stills", "sheet" or "crossing"
const ModeWords& bench_words();

// One reading of a command line against the words of its mode. Arguments from `first` on are
// read in order (the command and mode words come before): a value option takes the next
// argument as its value whatever it looks like, so a word taken as a value is never read as an
// option; the first occurrence of a value option counts, later ones are read past. `error` is
// the first fault met, as the one line that reports it: an unknown word, a value option with
// nothing after it, a number that does not parse (its option keeps its default).
struct ReadArguments {
  std::vector<std::pair<std::string_view, std::string>> values;  // first occurrences, as written
  std::vector<std::string_view> flags;
  std::optional<std::string> error;

  std::optional<std::string> text(std::string_view word) const;
  double number(std::string_view word, double fallback) const;
  bool flag(std::string_view word) const;
};
ReadArguments read_arguments(const std::vector<std::string>& args, size_t first, const ModeWords& words);
// A count option (frames, runs) must be finite and below 2^64 (negative values count as 0).
std::optional<std::string> count_error(const ReadArguments& read, std::string_view word);

// The options of `render stills` and `render sheet`, with the first fault of the command line:
// that of the reading above, then the values whose run could never finish or whose result
// cannot exist (a preroll beyond MAX_PREROLL_FRAMES, an `--at` list without a fraction or with
// one that is not finite, the interface at a ratio beyond the glyph atlas).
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
  std::optional<std::string> error;
};
RenderOptions parse_render_options(const std::vector<std::string>& args);

// The options of `render crossing`; beyond the reading's faults, a recording longer than a
// WAV file holds is refused.
struct CrossingOptions {
  double seconds = 8.0;
  std::string out = "out/capture/crossing.wav";  // as given (or the default)
  bool song = false;
  std::optional<std::string> error;
};
CrossingOptions parse_crossing_options(const std::vector<std::string>& args);

// The longest preroll, in frames at 60 per second: an hour of the journey.
constexpr uint64_t MAX_PREROLL_FRAMES = 216000;

// The longest recording whose frame count n keeps the WAV size fields (36 + 4n) in 32 bits.
constexpr uint64_t WAV_MAX_FRAMES = (0xFFFFFFFFull - 36) / 4;

}  // namespace capture
