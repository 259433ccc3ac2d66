// Command-line rules of the capture sub-commands.
#include "capture/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "capture/sheet.h"
#include "ui/atlas.h"
#include "util/number.h"
#include "util/utf8.h"

namespace capture {
namespace {

// Unicode White_Space code points.
bool is_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim(std::string_view text) {
  size_t start = std::string_view::npos, end = 0;
  for (size_t i = 0; i < text.size();) {
    const utf8::CodePoint c = utf8::decode(text, i);
    if (!c.valid || !is_space(c.value)) {
      if (start == std::string_view::npos) start = i;
      end = i + c.length;
    }
    i += c.length;
  }
  if (start == std::string_view::npos) return {};
  return text.substr(start, end - start);
}

template <typename T>
T saturating(double value) {
  // Negative values, -0 and NaN give 0 before any cast. For a 64-bit type double(max) rounds up to
  // 2^64, so the >= test also catches every value the cast could not hold. For example, 3.99 gives
  // 3.
  if (std::isnan(value) || value <= 0.0) return 0;
  double top = double(std::numeric_limits<T>::max());
  if (value >= top) return std::numeric_limits<T>::max();
  return T(std::trunc(value));
}

}  // namespace

// Every comma starts a new piece, even in a row or at the end, and pieces parse_f64 rejects are
// dropped. The views point into `text`, which must outlive the list; "0.1, 0.5" gives 0.1 and 0.5.
std::vector<Fraction> fraction_list(std::string_view text) {
  std::vector<Fraction> out;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view piece =
        trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (auto v = parse_f64(piece)) out.push_back({piece, *v});
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

uint32_t to_u32(double value) { return saturating<uint32_t>(value); }
size_t to_size(double value) { return saturating<size_t>(value); }

uint64_t frames_of(std::string_view seconds, uint32_t rate) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const Exact frames = exact(seconds, rate);
  if (frames.negative) return 0;
  // Without a whole count the result saturates at the largest value.
  if (!frames.whole) return kMax;
  // Any fractional part adds one frame for the ceiling, except at the largest value, where adding
  // would wrap to 0.
  return *frames.whole + (frames.fraction && *frames.whole != kMax ? 1 : 0);
}

std::string seconds_of(uint64_t frames, uint32_t rate) {
  // The whole seconds, then the rest in hundred-thousandths rounded half up, carried when it
  // rounds to a whole second.
  uint64_t whole = frames / rate;
  // This equals floor(remainder × 100000 / rate + 0.5): one frame at 48 kHz gives (200000 + 48000)
  // / 96000 = 2, read as "0.00002".
  uint64_t units = ((frames % rate) * 200000 + rate) / (2 * uint64_t(rate));
  // A carry needs a remainder within half a unit of a whole second, which is possible only at
  // rates of 200000 and more: rate 1000000 with remainder 999999 rounds to 100000.
  if (units == 100000) whole++, units = 0;
  // Adding 100000 and dropping the leading 1 pads to five digits: 25000 becomes "25000", later
  // trimmed to "25", and 2 becomes "00002".
  std::string fraction = std::to_string(units + 100000).substr(1);
  // On "00000" find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole fraction is
  // erased and no point is printed.
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return std::to_string(whole) + (fraction.empty() ? "" : "." + fraction);
}

std::string render_mode(const std::vector<std::string>& args) {
  // Any first argument not starting with "--" becomes the mode, known or not; render_words serves
  // an unknown one with the stills words.
  if (args.size() > 1 && args[1].rfind("--", 0) != 0) return args[1];
  return "stills";
}

std::string fixed4(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[400];
  // The largest finite double has 309 integer digits, so 400 bytes hold it with sign, point, four
  // decimals and the terminator.
  std::snprintf(buf, sizeof buf, "%.4f", value);
  return buf;
}

std::string shortest(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[400];
  // Fixed notation without a precision gives the shortest digits that read back to the same
  // double. They are written out in full even for 1e300, which the same buffer size covers.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, end);
}

std::string quote(std::string_view value) {
  std::string quoted(1, '\'');
  quoted += utf8::excerpt(value, QUOTED_CHARACTERS);
  quoted += '\'';
  return quoted;
}

std::optional<std::string> path_fault(const OptionValue& v) {
  // Only the empty text is refused; any other path passes here.
  if (v.text.empty()) return "Option '" + std::string(v.word) + "' takes a path, not " + quote(v.text) + ".";
  return std::nullopt;
}

namespace {

// The checks of the values, one per option that has one; each names the value as written.
std::string quoted(const OptionValue& v) { return quote(v.text) + "."; }
std::string must(const OptionValue& v) { return "Option '" + std::string(v.word) + "' must be a "; }

// Below zero as written: -1e-400 is, though it reads as -0; -0 is not.
bool negative(const OptionValue& v) { return v.number < 0.0 || (v.number == 0.0 && compare_exact(v.text, "0") < 0); }

// A length in seconds (a preroll, a recording) is a finite number that is not negative.
std::optional<std::string> length_fault(const OptionValue& v) {
  // Infinity passes this check; the preroll and seconds checks refuse it themselves.
  if (std::isnan(v.number) || negative(v)) return must(v) + "finite number of seconds, at least 0, not " + quoted(v);
  return std::nullopt;
}

std::optional<std::string> preroll_fault(const OptionValue& v) {
  if (auto fault = length_fault(v)) return fault;
  // The bound is 3600 s, compared with the text as written, so a value larger than 3600 as written
  // is refused even where it reads as 3600.
  if (!std::isfinite(v.number) || compare_exact(v.text, std::to_string(MAX_PREROLL_FRAMES / 60)) > 0)
    return must(v) + "finite number of seconds of at most " + std::to_string(MAX_PREROLL_FRAMES) + " frames (" +
           std::to_string(MAX_PREROLL_FRAMES / 60) + " s), not " + quoted(v);
  return std::nullopt;
}

std::optional<std::string> seconds_fault(const OptionValue& v) {
  if (auto fault = length_fault(v)) return fault;
  // shortest(WAV_MAX_SECONDS) is "22369.621125", which is exactly WAV_MAX_FRAMES at 48 kHz, so
  // frames_of never gives more frames than the WAV header holds.
  if (std::isinf(v.number) || compare_exact(v.text, shortest(WAV_MAX_SECONDS)) > 0)
    return "Option '--seconds' is too long for a WAV file: at most " + shortest(WAV_MAX_SECONDS) + " seconds, not " +
           quoted(v);
  return std::nullopt;
}

// A count is a whole number from `least` to 2^64 - 1, as written.
std::optional<std::string> count_fault(const OptionValue& v, uint64_t least) {
  const std::string below = must(v) + "finite count below 2^64, not " + quoted(v);
  // The checks run in this order, so "1e30" gets the below-2^64 line, "0" for --frames gets "at
  // least 1", and "2.5" gets "whole count".
  if (!std::isfinite(v.number)) return below;
  const Exact count = exact(v.text);
  if (count.negative || (count.whole && *count.whole < least))
    return must(v) + "count of at least " + std::to_string(least) + ", not " + quoted(v);
  if (!count.whole) return below;
  if (count.fraction) return must(v) + "whole count, not " + quoted(v);
  return std::nullopt;
}
std::optional<std::string> frames_fault(const OptionValue& v) { return count_fault(v, 1); }  // frames, runs
std::optional<std::string> columns_fault(const OptionValue& v) { return count_fault(v, 0); }

// A size (a width or height in logical units, a ratio) is a finite number above 0 and at most
// `most`, as written.
std::optional<std::string> size_fault(const OptionValue& v, uint64_t most) {
  // The range is (0, most], with both ends compared as written. For a width, "0" and "1048577" are
  // refused and "0.001" passes.
  if (std::isfinite(v.number) && compare_exact(v.text, "0") > 0 && compare_exact(v.text, std::to_string(most)) <= 0)
    return std::nullopt;
  return must(v) + "finite number above 0 and at most " + std::to_string(most) + ", not " + quoted(v);
}
std::optional<std::string> side_fault(const OptionValue& v) { return size_fault(v, MAX_SIDE); }
std::optional<std::string> ratio_fault(const OptionValue& v) { return size_fault(v, MAX_RATIO); }

// The journey fractions: at least one, each finite; where each is its own file (stills), no two
// may give the same file name.
std::optional<std::string> fractions_fault(const OptionValue& v, bool own_files) {
  const std::vector<Fraction> fractions = fraction_list(v.text);
  // A list with no piece that parses counts as empty and is refused here.
  if (fractions.empty()) return "Option '--at' names no journey fraction: " + quoted(v);
  for (const Fraction& f : fractions)
    if (!std::isfinite(f.value)) return "Option '--at' takes finite journey fractions, not " + quote(f.text) + ".";
  if (!own_files) return std::nullopt;
  // Stills are named at four decimals, so distinct fractions can collide. "0.05" and "0.05001"
  // both give at-0.0500.png, and the second is refused with both pieces quoted.
  std::map<std::string, std::string_view> named;  // file name, the piece that names it first
  for (const Fraction& f : fractions) {
    std::string name = still_name(f.value);
    auto [at, fresh] = named.emplace(name, f.text);
    if (!fresh)
      return "Option '--at' names " + name + " twice: for " + quote(at->second) + " and " + quote(f.text) + ".";
  }
  return std::nullopt;
}
std::optional<std::string> sheet_fractions_fault(const OptionValue& v) { return fractions_fault(v, false); }
std::optional<std::string> still_fractions_fault(const OptionValue& v) { return fractions_fault(v, true); }

}  // namespace

const ModeWords& render_words(std::string_view mode) {
  using enum OptionKind;
  // The picture modes share their words; the sheet adds its columns before the flags. Without
  // `--columns` a sheet has as many as it has stills, at most 4.
  auto picture = [](std::string_view name, auto at_fault, std::string_view out, std::vector<OptionWord> extra) {
    std::vector<OptionWord> words{{"--at", Text, at_fault, "0.05"},       {"--preroll", Number, preroll_fault, "3"},
                                  {"--ratio", Number, ratio_fault, "1"},  {"--width", Number, side_fault, "1920"},
                                  {"--height", Number, side_fault, "1080"}, {"--out", Text, path_fault, out}};
    // Extra words go between the shared value options and the flags, so the value options stay
    // first, as messages list them.
    words.insert(words.end(), extra.begin(), extra.end());
    words.insert(words.end(), {{"--sweep", Flag}, {"--click", Flag}, {"--interface", Flag}});
    return ModeWords{name, std::move(words)};
  };
  // Each table is built once on first call and lives for the program, so the string_views handed
  // out from it stay valid.
  static const ModeWords stills = picture("render stills", still_fractions_fault, "out/capture/stills", {});
  static const ModeWords sheet =
      picture("render sheet", sheet_fractions_fault, "out/capture/sheet.png", {{"--columns", Number, columns_fault}});
  static const ModeWords crossing{"render crossing",
                                  {{"--seconds", Number, seconds_fault, "8"},
                                   {"--out", Text, path_fault, "out/capture/crossing.wav"},
                                   {"--song", Flag}}};
  // Any other mode name gets the stills words.
  return mode == "sheet" ? sheet : mode == "crossing" ? crossing : stills;
}

const ModeWords& bench_words() {
  using enum OptionKind;
  static const ModeWords bench{"bench",
                               {{"--frames", Number, frames_fault, "60"},
                                {"--runs", Number, frames_fault, "10"},
                                {"--ratio", Number, ratio_fault, "2"},
                                {"--width", Number, side_fault, "1512"},
                                {"--height", Number, side_fault, "945"}}};
  return bench;
}

std::string still_name(double fraction) { return "at-" + fixed4(fraction) + ".png"; }

namespace {

// "render stills takes --at, --preroll, ... and --interface."
std::string takes(const ModeWords& words) {
  std::string text = std::string(words.name) + " takes ";
  for (size_t i = 0; i < words.options.size(); i++) {
    // One option gives no separator; two give "a and b".
    if (i > 0) text += i + 1 == words.options.size() ? " and " : ", ";
    text += words.options[i].word;
  }
  return text + ".";
}

const OptionWord* find_word(const ModeWords& words, std::string_view word) {
  // Only an exact word matches, so "--at=0.1" is an unknown option.
  for (const OptionWord& option : words.options)
    if (option.word == word) return &option;
  return nullptr;
}

}  // namespace

const OptionValue* ReadArguments::value(std::string_view word) const {
  // The first match is the first occurrence, because later occurrences are never stored.
  for (const OptionValue& v : values)
    if (v.word == word) return &v;
  return nullptr;
}

const OptionValue& ReadArguments::operator[](std::string_view word) const {
  // A missing option yields this shared empty value, with no word, empty text and number 0,
  // instead of a null pointer.
  static const OptionValue none{};
  const OptionValue* v = value(word);
  return v ? *v : none;
}

bool ReadArguments::flag(std::string_view word) const {
  return std::find(flags.begin(), flags.end(), word) != flags.end();
}

ReadArguments read_arguments(const std::vector<std::string>& args, size_t first, const ModeWords& words) {
  ReadArguments r;
  // Reading stops at the first error, so later arguments are never looked at.
  for (size_t i = first; i < args.size() && !r.error; i++) {
    const std::string& word = args[i];
    const OptionWord* option = find_word(words, word);
    if (!option) {
      r.error = "Unknown option " + quote(word) + ": " + takes(words);
    } else if (option->kind == OptionKind::Flag) {
      // A repeated flag is stored once.
      if (!r.flag(option->word)) r.flags.push_back(option->word);
    } else if (i + 1 == args.size()) {
      r.error = "Option '" + std::string(option->word) + "' needs a value: " + takes(words);
    } else {
      OptionValue v{option->word, args[++i]};  // the value, whatever it looks like
      // Text options get 0.0 here, so they never fail the number test.
      const std::optional<double> number = option->kind == OptionKind::Number ? parse_f64(v.text) : 0.0;
      if (!number) {
        r.error = "Option '" + std::string(option->word) + "' takes a number, not " + quoted(v);
      } else {
        v.number = *number;
        // The check runs on every occurrence, so a bad repeat is refused even though the first
        // value is the one kept.
        if (option->check) r.error = option->check(v);
        if (!r.error && !r.value(v.word)) r.values.push_back(std::move(v));  // the first occurrence counts
      }
    }
  }
  // Presets are added only for options the line did not give, so values from the line always win.
  // A text preset such as a path reads as 0.
  for (const OptionWord& option : words.options)
    if (option.preset && !r.value(option.word))
      r.values.push_back({option.word, std::string(*option.preset), parse_f64(*option.preset).value_or(0.0)});
  return r;
}

PixelSize pixel_size(const ReadArguments& read) {
  const OptionValue &width = read["--width"], &height = read["--height"], &ratio = read["--ratio"];
  // Truncation can make a side vanish: width 0.4 at ratio 1 gives 0 pixels, while 1920 at ratio 2
  // gives 3840.
  PixelSize size{to_u32(width.number * ratio.number), to_u32(height.number * ratio.number), std::nullopt};
  // Width is tested first, and only the first zero side is reported.
  for (const auto& [side, pixels] : {std::pair{&width, size.width}, std::pair{&height, size.height}})
    if (!size.fault && pixels == 0)
      size.fault = "Option '" + std::string(side->word) + "' " + quote(side->text) + " at '--ratio' " +
                   quote(ratio.text) + " gives no pixel: a picture is at least one pixel each way.";
  return size;
}

RenderOptions parse_render_options(const std::vector<std::string>& args) {
  RenderOptions o;
  o.mode = render_mode(args);
  // Argument 1 is skipped only when it was taken as the mode word.
  const size_t first = args.size() > 1 && args[1] == o.mode ? 2 : 1;
  const ReadArguments read = read_arguments(args, first, render_words(o.mode));
  for (const Fraction& f : fraction_list(read["--at"].text)) o.at.push_back(f.value);
  o.preroll = read["--preroll"].number;
  o.ratio = read["--ratio"].number;
  o.width = read["--width"].number;
  o.height = read["--height"].number;
  o.sweep = read.flag("--sweep");
  o.click = read.flag("--click");
  o.interface = read.flag("--interface");
  if (o.mode == "sheet") {
    // In sheet mode --out names the sheet, and the cells go to this fixed folder.
    o.folder = "out/capture/cells";
    o.sheet = read["--out"].text;
  } else {
    o.folder = read["--out"].text;
  }
  const OptionValue* columns = read.value("--columns");
  // Without --columns the sheet takes one column per still, up to 4. A 0 from either source
  // becomes 1.
  o.columns = std::max<size_t>(columns ? to_size(columns->number) : std::min<size_t>(o.at.size(), 4), 1);
  const PixelSize size = pixel_size(read);
  o.width_px = size.width;
  o.height_px = size.height;
  o.error = read.error;
  // A reading error is reported alone, with the fields above filled all the same; the checks below
  // see only values that passed.
  if (o.error) return o;
  // Beyond the values one by one: a picture has pixels, the interface's text is drawn from an
  // atlas of bounded scale, and the sheet of the stills in their columns is held in memory whole.
  const SheetLayout layout = sheet_layout(o.at.size(), o.columns);
  const std::string max_scale = shortest(ui::kMaxAtlasScale);
  // Only the first of these three faults is reported, in this order.
  if (size.fault)
    o.error = size.fault;
  else if (o.interface && compare_exact(read["--ratio"].text, max_scale) > 0)
    o.error = "Option '--ratio' is too large for the interface: its text is drawn at ratios up to " + max_scale +
              ", not " + quote(read["--ratio"].text) + ".";
  else if (o.mode == "sheet" && uint64_t(layout.width) * layout.height > MAX_SHEET_PIXELS)
    o.error = "Can't make a sheet of " + std::to_string(o.at.size()) + " stills: it would be " +
              std::to_string(layout.width) + "\u00d7" + std::to_string(layout.height) +
              " pixels, and a sheet holds at most " + std::to_string(MAX_SHEET_PIXELS) + " (1 GiB).";
  return o;
}

CrossingOptions parse_crossing_options(const std::vector<std::string>& args) {
  CrossingOptions o;
  // The mode word is skipped the same way. The fields are filled even on error, and the error is
  // left in the result for the caller.
  const size_t first = args.size() > 1 && args[1] == "crossing" ? 2 : 1;
  const ReadArguments read = read_arguments(args, first, render_words("crossing"));
  // The preset "8" gives 384000 frames.
  o.frames = frames_of(read["--seconds"].text, 48000);
  o.out = read["--out"].text;
  o.song = read.flag("--song");
  o.error = read.error;
  return o;
}

}  // namespace capture
