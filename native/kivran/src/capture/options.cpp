// Command-line rules of the capture sub-commands.
#include "capture/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "canvas/canvas_plan.h"
#include "ui/atlas.h"
#include "util/number.h"

namespace capture {
namespace {

// Unicode White_Space code points.
bool is_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the UTF-8 sequence at text[i]; its code point and length, or (none, 1) when malformed.
std::pair<std::optional<uint32_t>, size_t> decode(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return uint8_t(text[k]); };
  uint8_t b = byte(i);
  if (b < 0x80) return {b, 1};
  size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || i + len > text.size()) return {std::nullopt, 1};
  uint32_t c = b & (0x7F >> len);
  for (size_t k = 1; k < len; k++) {
    if ((byte(i + k) & 0xC0) != 0x80) return {std::nullopt, 1};
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  return {c, len};
}

std::string_view trim(std::string_view text) {
  size_t start = std::string_view::npos, end = 0;
  for (size_t i = 0; i < text.size();) {
    auto [c, len] = decode(text, i);
    if (!c || !is_space(*c)) {
      if (start == std::string_view::npos) start = i;
      end = i + len;
    }
    i += len;
  }
  if (start == std::string_view::npos) return {};
  return text.substr(start, end - start);
}

template <typename T>
T saturating(double value) {
  if (std::isnan(value) || value <= 0.0) return 0;
  double top = double(std::numeric_limits<T>::max());
  if (value >= top) return std::numeric_limits<T>::max();
  return T(std::trunc(value));
}

}  // namespace

std::optional<std::string> value_option(const std::vector<std::string>& args, std::string_view word) {
  for (size_t k = 0; k < args.size(); k++)
    if (args[k] == word && k + 1 < args.size()) return args[k + 1];
  return std::nullopt;
}

bool flag(const std::vector<std::string>& args, std::string_view word) {
  for (const auto& a : args)
    if (a == word) return true;
  return false;
}

double number_option(const std::vector<std::string>& args, std::string_view word, double fallback) {
  auto text = value_option(args, word);
  if (!text) return fallback;
  return parse_f64(*text).value_or(fallback);
}

namespace {

// The `--at` pieces that parse, each as written (trimmed) with its value.
std::vector<std::pair<std::string_view, double>> fraction_pieces(std::string_view text) {
  std::vector<std::pair<std::string_view, double>> out;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view piece =
        trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (auto v = parse_f64(piece)) out.emplace_back(piece, *v);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

std::vector<double> fraction_list(std::string_view text) {
  std::vector<double> out;
  for (const auto& piece : fraction_pieces(text)) out.push_back(piece.second);
  return out;
}

uint32_t to_u32(double value) { return saturating<uint32_t>(value); }
size_t to_size(double value) { return saturating<size_t>(value); }

uint64_t frames_of(double seconds, double rate) {
  double product = seconds * rate;
  const double whole = std::round(product);
  if (std::fabs(product - whole) <= 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(whole)) product = whole;
  return saturating<uint64_t>(std::ceil(product));
}

std::string render_mode(const std::vector<std::string>& args) {
  if (args.size() > 1 && args[1].rfind("--", 0) != 0) return args[1];
  return "stills";
}

std::string fixed4(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.4f", value);
  return buf;
}

std::string shortest(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, end);
}

const ModeWords& render_words(std::string_view mode) {
  using enum OptionKind;
  // The picture modes share their words; the sheet adds its columns before the flags.
  auto picture = [](std::string_view name, std::vector<OptionWord> extra) {
    std::vector<OptionWord> words{{"--at", Text},     {"--preroll", Number}, {"--ratio", Number},
                                  {"--width", Number}, {"--height", Number}, {"--out", Text}};
    words.insert(words.end(), extra.begin(), extra.end());
    words.insert(words.end(), {{"--sweep", Flag}, {"--click", Flag}, {"--interface", Flag}});
    return ModeWords{name, std::move(words)};
  };
  static const ModeWords stills = picture("render stills", {});
  static const ModeWords sheet = picture("render sheet", {{"--columns", Number}});
  static const ModeWords crossing{"render crossing", {{"--seconds", Number}, {"--out", Text}, {"--song", Flag}}};
  return mode == "sheet" ? sheet : mode == "crossing" ? crossing : stills;
}

const ModeWords& bench_words() {
  using enum OptionKind;
  static const ModeWords bench{
      "bench",
      {{"--frames", Number}, {"--runs", Number}, {"--ratio", Number}, {"--width", Number}, {"--height", Number}}};
  return bench;
}

namespace {

// "render stills takes --at, --preroll, ... and --interface."
std::string takes(const ModeWords& words) {
  std::string text = std::string(words.name) + " takes ";
  for (size_t i = 0; i < words.options.size(); i++) {
    if (i > 0) text += i + 1 == words.options.size() ? " and " : ", ";
    text += words.options[i].word;
  }
  return text + ".";
}

const OptionWord* find_word(const ModeWords& words, std::string_view word) {
  for (const OptionWord& option : words.options)
    if (option.word == word) return &option;
  return nullptr;
}

}  // namespace

std::optional<std::string> ReadArguments::text(std::string_view word) const {
  for (const auto& [w, value] : values)
    if (w == word) return value;
  return std::nullopt;
}

double ReadArguments::number(std::string_view word, double fallback) const {
  auto value = text(word);
  return value ? parse_f64(*value).value_or(fallback) : fallback;
}

bool ReadArguments::flag(std::string_view word) const {
  return std::find(flags.begin(), flags.end(), word) != flags.end();
}

ReadArguments read_arguments(const std::vector<std::string>& args, size_t first, const ModeWords& words) {
  ReadArguments r;
  auto fault = [&](std::string line) {
    if (!r.error) r.error = std::move(line);
  };
  for (size_t i = first; i < args.size(); i++) {
    const std::string& word = args[i];
    const OptionWord* option = find_word(words, word);
    if (!option) {
      fault("Unknown option '" + word + "': " + takes(words));
      continue;
    }
    if (option->kind == OptionKind::Flag) {
      if (!r.flag(option->word)) r.flags.push_back(option->word);
      continue;
    }
    if (i + 1 == args.size()) {
      fault("Option '" + word + "' needs a value: " + takes(words));
      break;
    }
    const std::string& value = args[++i];  // the value, whatever it looks like
    if (r.text(option->word)) continue;    // the first occurrence counts
    if (option->kind == OptionKind::Number && !parse_f64(value)) {
      fault("Option '" + word + "' takes a number, not '" + value + "'.");
      continue;  // the option keeps its default
    }
    r.values.emplace_back(option->word, value);
  }
  return r;
}

std::optional<std::string> count_error(const ReadArguments& read, std::string_view word) {
  constexpr double kTwoTo64 = 18446744073709551616.0;  // the first count a 64-bit counter cannot hold
  auto text = read.text(word);
  const double v = read.number(word, 0.0);
  if (text && (!std::isfinite(v) || v >= kTwoTo64))
    return "Option '" + std::string(word) + "' must be a finite count below 2^64, not '" + *text + "'.";
  return std::nullopt;
}

namespace {

// The frames of a recording of `seconds` at 48 kHz, as the crossing render counts them.
uint64_t crossing_frames(double seconds) { return frames_of(seconds, 48000.0); }

// The longest recording a WAV file holds, in seconds: the largest value whose frames fit.
double longest_recording() {
  double s = double(WAV_MAX_FRAMES) / 48000.0;
  while (crossing_frames(s) > WAV_MAX_FRAMES) s = std::nextafter(s, 0.0);
  return s;
}

// The first fault of the values themselves, once the words have been read.
std::optional<std::string> render_value_error(const ReadArguments& read, const RenderOptions& o) {
  if (auto text = read.text("--preroll")) {
    if (!std::isfinite(o.preroll) || canvas::capture_schedule(o.preroll).frames > MAX_PREROLL_FRAMES)
      return "Option '--preroll' must be a finite number of seconds of at most " + std::to_string(MAX_PREROLL_FRAMES) +
             " frames (" + std::to_string(MAX_PREROLL_FRAMES / 60) + " s), not '" + *text + "'.";
  }
  if (auto text = read.text("--at")) {
    const auto pieces = fraction_pieces(*text);
    if (pieces.empty()) return "Option '--at' names no journey fraction: '" + *text + "'.";
    for (const auto& [piece, value] : pieces)
      if (!std::isfinite(value))
        return "Option '--at' takes finite journey fractions, not '" + std::string(piece) + "'.";
  }
  if (o.interface && o.ratio > ui::kMaxAtlasScale)
    return "Option '--ratio' is too large for the interface: its text is drawn at ratios up to " +
           shortest(ui::kMaxAtlasScale) + ", not '" + read.text("--ratio").value_or("") + "'.";
  return std::nullopt;
}

}  // namespace

RenderOptions parse_render_options(const std::vector<std::string>& args) {
  RenderOptions o;
  o.mode = render_mode(args);
  const size_t first = args.size() > 1 && args[1] == o.mode ? 2 : 1;
  const ReadArguments read = read_arguments(args, first, render_words(o.mode));
  o.at = fraction_list(read.text("--at").value_or("0.05"));
  o.preroll = read.number("--preroll", 3.0);
  o.ratio = read.number("--ratio", 1.0);
  o.width = read.number("--width", 1920.0);
  o.height = read.number("--height", 1080.0);
  o.sweep = read.flag("--sweep");
  o.click = read.flag("--click");
  o.interface = read.flag("--interface");
  auto out = read.text("--out");
  if (o.mode == "sheet") {
    o.folder = "out/capture/cells";
    o.sheet = out.value_or("out/capture/sheet.png");
  } else {
    o.folder = out.value_or("out/capture/stills");
  }
  double columns = read.number("--columns", double(std::min<size_t>(o.at.size(), 4)));
  o.columns = std::max<size_t>(to_size(columns), 1);
  o.width_px = to_u32(o.width * o.ratio);
  o.height_px = to_u32(o.height * o.ratio);
  o.error = read.error ? read.error : render_value_error(read, o);
  return o;
}

CrossingOptions parse_crossing_options(const std::vector<std::string>& args) {
  CrossingOptions o;
  const size_t first = args.size() > 1 && args[1] == "crossing" ? 2 : 1;
  const ReadArguments read = read_arguments(args, first, render_words("crossing"));
  o.seconds = read.number("--seconds", o.seconds);
  o.out = read.text("--out").value_or(o.out);
  o.song = read.flag("--song");
  o.error = read.error;
  // Negative and NaN seconds record nothing; beyond the WAV's size fields nothing can be written.
  if (auto text = read.text("--seconds"); !o.error && crossing_frames(o.seconds) > WAV_MAX_FRAMES)
    o.error = "Option '--seconds' is too long for a WAV file: at most " + shortest(longest_recording()) +
              " seconds, not '" + *text + "'.";
  return o;
}

}  // namespace capture
