// Command-line rules of the capture sub-commands.
#include "capture/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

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

std::vector<double> fraction_list(std::string_view text) {
  std::vector<double> out;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (auto v = parse_f64(trim(piece))) out.push_back(*v);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

uint32_t to_u32(double value) { return saturating<uint32_t>(value); }
size_t to_size(double value) { return saturating<size_t>(value); }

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

RenderOptions parse_render_options(const std::vector<std::string>& args) {
  RenderOptions o;
  o.mode = render_mode(args);
  o.at = fraction_list(value_option(args, "--at").value_or("0.05"));
  o.preroll = number_option(args, "--preroll", 3.0);
  o.ratio = number_option(args, "--ratio", 1.0);
  o.width = number_option(args, "--width", 1920.0);
  o.height = number_option(args, "--height", 1080.0);
  o.sweep = flag(args, "--sweep");
  o.click = flag(args, "--click");
  o.interface = flag(args, "--interface");
  auto out = value_option(args, "--out");
  if (o.mode == "sheet") {
    o.folder = "out/capture/cells";
    o.sheet = out.value_or("out/capture/sheet.png");
  } else {
    o.folder = out.value_or("out/capture/stills");
  }
  double columns = number_option(args, "--columns", double(std::min<size_t>(o.at.size(), 4)));
  o.columns = std::max<size_t>(to_size(columns), 1);
  o.width_px = to_u32(o.width * o.ratio);
  o.height_px = to_u32(o.height * o.ratio);
  return o;
}

const ModeWords& render_words(std::string_view mode) {
  static const ModeWords stills{"render stills",
                                {"--at", "--preroll", "--ratio", "--width", "--height", "--out"},
                                {"--preroll", "--ratio", "--width", "--height"},
                                {"--sweep", "--click", "--interface"}};
  static const ModeWords sheet{"render sheet",
                               {"--at", "--preroll", "--ratio", "--width", "--height", "--out", "--columns"},
                               {"--preroll", "--ratio", "--width", "--height", "--columns"},
                               {"--sweep", "--click", "--interface"}};
  static const ModeWords crossing{"render crossing", {"--seconds", "--out"}, {"--seconds"}, {"--song"}};
  return mode == "sheet" ? sheet : mode == "crossing" ? crossing : stills;
}

const ModeWords& bench_words() {
  static const ModeWords bench{"bench",
                               {"--frames", "--runs", "--ratio", "--width", "--height"},
                               {"--frames", "--runs", "--ratio", "--width", "--height"},
                               {}};
  return bench;
}

namespace {

constexpr double kTwoTo64 = 18446744073709551616.0;  // the first count a 64-bit counter cannot hold

bool listed(const std::vector<std::string_view>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// "render stills takes --at, --preroll, ... and --interface."
std::string takes(const ModeWords& words) {
  std::vector<std::string_view> all = words.values;
  all.insert(all.end(), words.flags.begin(), words.flags.end());
  std::string text = std::string(words.name) + " takes ";
  for (size_t i = 0; i < all.size(); i++) {
    if (i > 0) text += i + 1 == all.size() ? " and " : ", ";
    text += all[i];
  }
  return text + ".";
}

// A count (frames, runs) must be finite and fit 64 bits; negative values count as 0.
std::optional<std::string> count_error(const std::vector<std::string>& args, std::string_view word) {
  auto text = value_option(args, word);
  if (!text) return std::nullopt;
  double v = *parse_f64(*text);
  if (!std::isfinite(v) || v >= kTwoTo64)
    return "Option '" + std::string(word) + "' must be a finite count below 2^64, not '" + *text + "'.";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> argument_error(const std::vector<std::string>& args, size_t first, const ModeWords& words) {
  for (size_t i = first; i < args.size(); i++) {
    const std::string& word = args[i];
    if (listed(words.flags, word)) continue;
    if (!listed(words.values, word)) return "Unknown option '" + word + "': " + takes(words);
    if (i + 1 == args.size()) return "Option '" + word + "' needs a value: " + takes(words);
    i++;  // the value, whatever it looks like
  }
  for (std::string_view word : words.numbers) {
    auto text = value_option(args, word);
    if (text && !parse_f64(*text))
      return "Option '" + std::string(word) + "' takes a number, not '" + *text + "'.";
  }
  return std::nullopt;
}

std::optional<std::string> render_argument_error(const std::vector<std::string>& args) {
  const std::string mode = render_mode(args);
  const size_t first = args.size() > 1 && args[1] == mode ? 2 : 1;
  const ModeWords& words = render_words(mode);
  if (auto error = argument_error(args, first, words)) return error;
  if (mode == "crossing") {
    auto text = value_option(args, "--seconds");
    // Negative and NaN seconds record nothing; beyond the WAV's size fields nothing can be written.
    if (text && *parse_f64(*text) * 48000.0 > double(WAV_MAX_FRAMES))
      return "Option '--seconds' is too long for a WAV file: at most " + shortest(double(WAV_MAX_FRAMES) / 48000.0) +
             " seconds, not '" + *text + "'.";
    return std::nullopt;
  }
  if (auto text = value_option(args, "--preroll")) {
    const double preroll = *parse_f64(*text);
    if (!std::isfinite(preroll) || preroll * 60.0 >= kTwoTo64)
      return "Option '--preroll' must be a finite number of seconds whose frames fit 64 bits, not '" + *text + "'.";
  }
  if (auto text = value_option(args, "--at"); text && fraction_list(*text).empty())
    return "Option '--at' names no journey fraction: '" + *text + "'.";
  return std::nullopt;
}

std::optional<std::string> bench_argument_error(const std::vector<std::string>& args) {
  if (auto error = argument_error(args, 1, bench_words())) return error;
  for (std::string_view word : {"--frames", "--runs"})
    if (auto error = count_error(args, word)) return error;
  return std::nullopt;
}

}  // namespace capture
