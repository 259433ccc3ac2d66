// Command-line rules of the capture sub-commands: the words each mode takes, one reading of a
// line against them, the `--at` list, pixel sizes and the text forms of numbers in file names and
// printed lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

// The comma-separated list of `--at`: pieces trimmed of Unicode white space, junk skipped; each
// piece that reads as a number, as written (a view into `text`) with its value.
struct Fraction {
  std::string_view text;
  double value = 0;
  bool operator==(const Fraction&) const = default;
};
std::vector<Fraction> fraction_list(std::string_view text);
// Truncation toward zero; negative and NaN give 0, values beyond the range saturate.
uint32_t to_u32(double value);
size_t to_size(double value);
// The frames of a recording of `seconds` at `rate`: the ceiling of the decimal as written times
// the rate (1.1 s at 48 kHz is 52800 frames, 1.0000000000000002 s is 48001). `seconds` is a
// finite number as the command line takes it that is not below zero; the count saturates.
uint64_t frames_of(std::string_view seconds, uint32_t rate);
// The length of `frames` at `rate` in seconds, to five decimals without trailing zeros ("0.25",
// "1.00002", "0"): at 48 kHz no two frame counts read alike.
std::string seconds_of(uint64_t frames, uint32_t rate);
// Argument 1 when present and not an option, else "stills".
std::string render_mode(const std::vector<std::string>& args);

// Four decimals ("0.0500"), and the shortest decimal that reads back ("0.05", "1", "NaN", "inf").
std::string fixed4(double value);
std::string shortest(double value);
// The file of the still at a journey fraction: "at-0.0500.png".
std::string still_name(double fraction);

// One value of a value option as the line gives it.
struct OptionValue {
  std::string_view word;
  std::string text;    // as written
  double number = 0;   // the number it reads as (number options)
};

// How a message shows a value from the command line: quoted, cut to QUOTED_CHARACTERS characters
// ("…" where cut), control characters and malformed bytes escaped (utf8::excerpt), so that no line
// runs long and nothing a value holds acts on the terminal.
constexpr size_t QUOTED_CHARACTERS = 100;
std::string quote(std::string_view value);

// A path to write to (a file, a folder) is not empty: the line that refuses the value, or none.
std::optional<std::string> path_fault(const OptionValue& v);

// How an option of a mode is written: alone, or followed by a value (any text, or a number).
enum class OptionKind { Flag, Text, Number };
struct OptionWord {
  std::string_view word;
  OptionKind kind;
  // The fault of a value that reads but could never give what it asks for, as the line that
  // reports it; none when the value is good.
  std::optional<std::string> (*check)(const OptionValue&) = nullptr;
  // The value option's value when the line gives none: the one place its default is written.
  // None where the mode derives it from other values.
  std::optional<std::string_view> preset = std::nullopt;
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
// option. Every value is read and checked, each time its option occurs; the first occurrence
// counts. `error` is the first fault in the line: an unknown word, a value option with nothing
// after it, a number that does not parse, a value its option's check refuses.
struct ReadArguments {
  std::vector<OptionValue> values;  // first occurrences, then the presets of the options not given
  std::vector<std::string_view> flags;
  std::optional<std::string> error;

  const OptionValue* value(std::string_view word) const;
  // The value of an option with a preset (for one without, an empty text that reads as 0).
  const OptionValue& operator[](std::string_view word) const;
  bool flag(std::string_view word) const;
};
ReadArguments read_arguments(const std::vector<std::string>& args, size_t first, const ModeWords& words);

// The picture's size in pixels, `--width` and `--height` times `--ratio` (to_u32), and the fault
// when either gives none, naming the values as written.
struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<std::string> fault;
};
PixelSize pixel_size(const ReadArguments& read);

// The options of `render stills` and `render sheet`, with the first fault of the command line:
// that of the reading above (a preroll beyond MAX_PREROLL_FRAMES / 60 seconds or below 0, an
// `--at` list without a fraction or with one that is not finite, and in stills mode two fractions
// whose files would have one name, a width, height or ratio beyond its bound or not above 0,
// columns that are no whole count, an empty `--out`), then the faults of two values together: a
// size of no pixel, the interface at a ratio beyond the glyph atlas, a sheet beyond
// MAX_SHEET_PIXELS. Every bound is compared with the value as written (compare_exact). The
// defaults are the presets of render_words.
struct RenderOptions {
  std::string mode;
  std::vector<double> at;  // journey fractions, one still each
  double preroll = 0;
  double ratio = 0;
  double width = 0;  // logical units
  double height = 0;
  bool sweep = false;
  bool click = false;
  bool interface = false;
  std::string folder;  // the stills' folder as given (or the default)
  std::string sheet;   // the sheet file as given (or the default); sheet mode only
  size_t columns = 1;  // sheet columns, at least 1 (0 as given counts as 1)
  uint32_t width_px = 0;
  uint32_t height_px = 0;
  std::optional<std::string> error;
};
RenderOptions parse_render_options(const std::vector<std::string>& args);

// The options of `render crossing`; a length that is below zero as written, NaN or longer than a
// WAV file holds is refused, and so is an empty `--out`.
struct CrossingOptions {
  uint64_t frames = 0;  // of the seconds as written, at 48 kHz
  std::string out;      // as given (or the default)
  bool song = false;
  std::optional<std::string> error;
};
CrossingOptions parse_crossing_options(const std::vector<std::string>& args);

// The largest width or height (logical units) and ratio (pixels per unit) a picture is asked
// for with: any size they give is below 2^31 pixels each way, within what a PNG and a 32-bit
// size hold, so the size is reported as it is (the device's own limit is the renderer's).
constexpr uint64_t MAX_SIDE = uint64_t(1) << 20;
constexpr uint64_t MAX_RATIO = uint64_t(1) << 10;
static_assert(MAX_SIDE * MAX_RATIO < 0x7FFFFFFFull);

// The longest preroll, in frames at 60 per second: an hour of the journey.
constexpr uint64_t MAX_PREROLL_FRAMES = 216000;

// The longest recording whose frame count n keeps the WAV size fields (36 + 4n) in 32 bits, and
// its length in seconds at 48 kHz, exactly.
constexpr uint64_t WAV_MAX_FRAMES = (0xFFFFFFFFull - 36) / 4;
constexpr double WAV_MAX_SECONDS = 22369.621125;
static_assert(22369621125ull * 48 == WAV_MAX_FRAMES * 1000);

}  // namespace capture
