// The render command line, the number forms of its output and the contact-sheet geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "canvas/canvas_types.h"
#include "capture/bench.h"
#include "capture/options.h"
#include "capture/sheet.h"

using namespace capture;

TEST(RenderOptions, ModeDetection) {
  struct Case {
    std::vector<std::string> args;
    std::string mode;
  } cases[] = {
      {{"render"}, "stills"},
      {{"render", "--at", "0.5"}, "stills"},
      {{"render", "sheet"}, "sheet"},
      {{"render", "crossing", "--seconds", "2"}, "crossing"},
      {{"render", "bogus"}, "bogus"},
      {{"render", "-x"}, "-x"},
      {{"render", ""}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(render_mode(c.args), c.mode);
}

// One reading of the words: a value is never read as an option, the first occurrence counts,
// and the first fault in the line is the one reported.
TEST(RenderOptions, OneReadingOfTheWords) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> error;
    std::string folder;
    double width;
    bool interface, sweep;
  } cases[] = {
      {{"render", "stills", "--out", "--interface", "--width", "32", "--height", "18", "--preroll", "0"},
       std::nullopt, "--interface", 32, false, false},
      {{"render", "stills", "--out", "--width", "--width", "5"}, std::nullopt, "--width", 5, false, false},
      {{"render", "--width", "5", "--width", "7", "--out", "a", "--out", "b"}, std::nullopt, "a", 5, false, false},
      {{"render", "--interface", "--sweep", "--interface"}, std::nullopt, "out/capture/stills", 1920, true, true},
      {{"render", "--at", "--sweep"}, "Option '--at' names no journey fraction: '--sweep'.", "out/capture/stills",
       1920, false, false},
      {{"render", "--preroll", "--width", "7"}, "Option '--preroll' takes a number, not '--width'.",
       "out/capture/stills", 1920, false, false},
      {{"render", "--width", "abc", "--bogus"}, "Option '--width' takes a number, not 'abc'.", "out/capture/stills",
       1920, false, false},
      {{"render", "--bogus", "--width", "abc"}, "Unknown option '--bogus': render stills takes --at, --preroll, "
       "--ratio, --width, --height, --out, --sweep, --click and --interface.", "out/capture/stills", 1920, false,
       false},
      {{"render", "--preroll", "3600"}, std::nullopt, "out/capture/stills", 1920, false, false},  // the bound itself
      {{"render", "--interface", "--ratio", "4"}, std::nullopt, "out/capture/stills", 1920, true, false},
      {{"render", "--ratio", "40"}, std::nullopt, "out/capture/stills", 1920, false, false},  // no interface
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RenderOptions o = parse_render_options(c.args);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.folder, c.folder);
    EXPECT_EQ(o.width, c.width);
    EXPECT_EQ(o.interface, c.interface);
    EXPECT_EQ(o.sweep, c.sweep);
  }
  // The crossing: a flag taken as the file's name is no flag; the longest recording is taken.
  CrossingOptions x = parse_crossing_options({"render", "crossing", "--out", "--song", "--seconds", "2"});
  EXPECT_EQ(x.error, std::nullopt);
  EXPECT_EQ(x.out, "--song");
  EXPECT_FALSE(x.song);
  EXPECT_EQ(x.frames, 96000u);
  EXPECT_EQ(parse_crossing_options({"render", "crossing", "--seconds", "22369.621125"}).error, std::nullopt);
  EXPECT_NE(parse_crossing_options({"render", "crossing", "--seconds", "22369.621126"}).error, std::nullopt);
}

// Seconds to frames is the exact ceiling of the decimal as written times the rate, neither that of
// its rounded product nor a product snapped to a near whole frame.
TEST(RenderOptions, FramesOfSecondsAsWritten) {
  struct Case {
    std::string seconds;
    uint64_t frames;
  } cases[] = {
      {"8", 384000},
      {"1.1", 52800},  // 52800.00000000001 as a rounded product
      {"2.3", 110400},
      {"0.7", 33600},
      {"1e-5", 1},
      {"1.00001", 48001},
      {"0", 0},
      {"-0", 0},
      {"+.5", 24000},
      {"5.", 240000},
      {"2.5E-1", 12000},
      {"0.000020833", 1},
      {"0.0000208333333333333333333", 1},  // 0.99999999999999999999984 frames
      {"1.0000000000000002", 48001},       // 48000.0000000000096: no snapping to 48000
      {"1e-400", 1},                       // a double's zero, yet a length as written
      {"0e999999999999", 0},
      {"1e300", UINT64_MAX},
      {"384307168202282325", UINT64_MAX},  // saturates
      {"384307168202282.325", 18446744073709551600u},
      {"22369.621125", WAV_MAX_FRAMES},
      {"22369.621125000015", WAV_MAX_FRAMES + 1},  // within 4 ulp of the bound's product
      {"22369.6211250000000000001", WAV_MAX_FRAMES + 1},
      {"22369.621126", WAV_MAX_FRAMES + 1},
  };
  for (const Case& c : cases) EXPECT_EQ(frames_of(c.seconds, 48000), c.frames) << c.seconds;
  EXPECT_EQ(frames_of("1.5", 60), 90u);
  // The length printed back: five decimals, which tell any two frame counts at 48 kHz apart.
  struct Length {
    uint64_t frames;
    uint32_t rate;
    std::string text;
  } lengths[] = {
      {0, 48000, "0"},
      {1, 48000, "0.00002"},
      {12000, 48000, "0.25"},
      {47999, 48000, "0.99998"},
      {48001, 48000, "1.00002"},
      {WAV_MAX_FRAMES, 48000, "22369.62113"},  // .621125, half up
      {UINT64_MAX, 48000, "384307168202282.32531"},
      {399999, 400000, "1"},  // rounds up to the next second
  };
  for (const Length& l : lengths) EXPECT_EQ(seconds_of(l.frames, l.rate), l.text) << l.frames;
  EXPECT_EQ(parse_crossing_options({"render", "crossing", "--seconds", "1.0000000000000002"}).frames, 48001u);
  EXPECT_EQ(parse_crossing_options({"render", "crossing"}).frames, 384000u);
}

// Every value of the line is read and checked, each time its option occurs, and the first fault
// in the line is the one reported, whichever option's check finds it.
TEST(RenderOptions, FirstFaultInTheLine) {
  auto error_of = [](const std::vector<std::string>& args) {
    if (args[0] == "bench") return parse_bench_options(args).error;
    if (render_mode(args) == "crossing") return parse_crossing_options(args).error;
    return parse_render_options(args).error;
  };
  const std::string preroll = "Option '--preroll' must be a finite number of seconds of at most 216000 frames (3600 s), ";
  const std::string length = " must be a finite number of seconds, at least 0, not ";
  const std::string wav = "Option '--seconds' is too long for a WAV file: at most 22369.621125 seconds, ";
  const std::string side = " must be a finite number above 0 and at most 1048576, not ";
  const std::string ratio = "Option '--ratio' must be a finite number above 0 and at most 1024, not ";
  const std::string whole = " must be a whole count, not ";
  const std::string columns = "Option '--columns' must be a ";
  auto no_pixel = [](const std::string& ratio) {
    return " at '--ratio' '" + ratio + "' gives no pixel: a picture is at least one pixel each way.";
  };
  auto zeros = [](size_t n) {  // n fractions of 0 in one --at list
    std::string list = "0";
    for (size_t k = 1; k < n; k++) list += ",0";
    return list;
  };
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> error;
  } cases[] = {
      // A value given again is read all the same.
      {{"render", "crossing", "--seconds", "1", "--seconds", "abc"}, "Option '--seconds' takes a number, not 'abc'."},
      {{"render", "stills", "--preroll", "1", "--preroll", "1e400"}, preroll + "not '1e400'."},
      {{"render", "--at", "0.1", "--at", ",,"}, "Option '--at' names no journey fraction: ',,'."},
      {{"bench", "--runs", "3", "--runs", "1e30"}, "Option '--runs' must be a finite count below 2^64, not '1e30'."},
      {{"render", "sheet", "--columns", "2", "--columns", "x"}, "Option '--columns' takes a number, not 'x'."},
      {{"render", "--preroll", "1.5 "}, "Option '--preroll' takes a number, not '1.5 '."},
      // Lengths are finite and not negative.
      {{"render", "crossing", "--seconds", "nan"}, "Option '--seconds'" + length + "'nan'."},
      {{"render", "crossing", "--seconds", "-5"}, "Option '--seconds'" + length + "'-5'."},
      {{"render", "crossing", "--seconds", "-inf"}, "Option '--seconds'" + length + "'-inf'."},
      {{"render", "--preroll", "-5"}, "Option '--preroll'" + length + "'-5'."},
      {{"render", "sheet", "--preroll", "NaN"}, "Option '--preroll'" + length + "'NaN'."},
      {{"render", "crossing", "--seconds", "-0"}, std::nullopt},
      // Counts are at least 1.
      {{"bench", "--frames", "0"}, "Option '--frames' must be a count of at least 1, not '0'."},
      {{"bench", "--frames", "-1"}, "Option '--frames' must be a count of at least 1, not '-1'."},
      {{"bench", "--runs", "0.5"}, "Option '--runs' must be a count of at least 1, not '0.5'."},
      // The first fault in the line, not the first in the order of the checks.
      {{"bench", "--runs", "1e30", "--frames", "1e30"}, "Option '--runs' must be a finite count below 2^64, not '1e30'."},
      {{"render", "stills", "--at", ",,", "--preroll", "1e9"}, "Option '--at' names no journey fraction: ',,'."},
      {{"render", "crossing", "--seconds", "nan", "--bogus"}, "Option '--seconds'" + length + "'nan'."},
      // The bound is that of the seconds as written: a step beyond it within 4 ulp is refused.
      {{"render", "crossing", "--seconds", "22369.621125000015"}, wav + "not '22369.621125000015'."},
      {{"render", "crossing", "--seconds", "22369.621125000"}, std::nullopt},
      // So is a preroll's, and the interface's ratio: 3600.0000000000001 and 4.0000000000000001
      // read as the bounds themselves, yet are beyond them.
      {{"render", "--preroll", "3600.008"}, preroll + "not '3600.008'."},
      {{"render", "sheet", "--preroll", "3600.0000000000001"}, preroll + "not '3600.0000000000001'."},
      {{"render", "--preroll", "3600"}, std::nullopt},
      {{"render", "--preroll", "3600.000"}, std::nullopt},
      {{"render", "--preroll", "36e2"}, std::nullopt},
      {{"render", "--interface", "--ratio", "4.0000000000000001"},
       "Option '--ratio' is too large for the interface: its text is drawn at ratios up to 4, not "
       "'4.0000000000000001'."},
      {{"render", "sheet", "--interface", "--ratio", "4"}, std::nullopt},
      {{"render", "--interface", "--ratio", "4.000e0"}, std::nullopt},
      // A value is quoted short and safe to print: cut to 100 characters with "…", controls and
      // malformed bytes escaped, in every message that shows one.
      {{"render", "--at", std::string(130000, 'x')},
       "Option '--at' names no journey fraction: '" + std::string(100, 'x') + "\u2026'."},
      {{"render", "--width", "\x1b[2J\x1b]0;title\x07\r1"},
       "Option '--width' takes a number, not '\\x1B[2J\\x1B]0;title\\x07\\r1'."},
      {{"render", "--\x1b[2J\n\xff" + std::string(200, 'y')},
       "Unknown option '--\\x1B[2J\\n\\xFF" + std::string(92, 'y') + "\u2026': render stills takes --at, --preroll, "
       "--ratio, --width, --height, --out, --sweep, --click and --interface."},
      {{"render", "--at", "\u009b1,\u00e9"}, "Option '--at' names no journey fraction: '\\u009B1,\u00e9'."},
      {{"render", "crossing", "--seconds", "1\x1b"}, "Option '--seconds' takes a number, not '1\\x1B'."},
      {{"bench", "--frames", "1", std::string(300, '-')},
       "Unknown option '" + std::string(100, '-') + "\u2026': bench takes --frames, --runs, --ratio, --width and --height."},
      {{"render", "--at", "1e-9,0." + std::string(200, '0') + "1"},
       "Option '--at' names at-0.0000.png twice: for '1e-9' and '0." + std::string(98, '0') + "\u2026'."},
      // Stills are files, so no two fractions may name one; a sheet holds every still it takes.
      {{"render", "--at", "0.00001,0.00004"}, "Option '--at' names at-0.0000.png twice: for '0.00001' and '0.00004'."},
      {{"render", "stills", "--at", "0.1, x, 0.10"}, "Option '--at' names at-0.1000.png twice: for '0.1' and '0.10'."},
      {{"render", "stills", "--at", "0.2,0.3,0.2"}, "Option '--at' names at-0.2000.png twice: for '0.2' and '0.2'."},
      {{"render", "stills", "--at", "-0.00001,0.00001"}, std::nullopt},
      {{"render", "sheet", "--at", "0.00001,0.00004"}, std::nullopt},
      // The sign as written: below zero however small, and a zero with a minus sign is a zero.
      {{"render", "crossing", "--seconds", "-1e-400"}, "Option '--seconds'" + length + "'-1e-400'."},
      {{"render", "--preroll", "-0.0000e-400"}, std::nullopt},
      {{"render", "--preroll", "-1e-400"}, "Option '--preroll'" + length + "'-1e-400'."},
      {{"render", "sheet", "--preroll", "-0.1e-999"}, "Option '--preroll'" + length + "'-0.1e-999'."},
      // Sizes are finite, above 0 as written, and bounded so that no picture size saturates.
      {{"render", "--width", "nan", "--at", ",,"}, "Option '--width'" + side + "'nan'."},
      {{"render", "--height", "1e400"}, "Option '--height'" + side + "'1e400'."},
      {{"render", "--width", "-5"}, "Option '--width'" + side + "'-5'."},
      {{"render", "sheet", "--height", "0"}, "Option '--height'" + side + "'0'."},
      {{"render", "--width", "-1e-400"}, "Option '--width'" + side + "'-1e-400'."},
      {{"render", "--width", "1048576"}, std::nullopt},
      {{"render", "--height", "1048576.0000000000000001"}, "Option '--height'" + side + "'1048576.0000000000000001'."},
      // Above 0 yet no pixel: refused naming the values as written, the ratio's too.
      {{"render", "--width", "1e-400"}, "Option '--width' '1e-400'" + no_pixel("1")},
      {{"render", "--width", "0.5", "--height", "18"}, "Option '--width' '0.5'" + no_pixel("1")},
      {{"render", "--ratio", "1e-300"}, "Option '--width' '1920'" + no_pixel("1e-300")},
      {{"render", "sheet", "--height", "0.999", "--ratio", "1.0"}, "Option '--height' '0.999'" + no_pixel("1.0")},
      {{"bench", "--width", "0.4"}, "Option '--width' '0.4'" + no_pixel("2")},
      {{"bench", "--ratio", "1e-400"}, "Option '--width' '1512'" + no_pixel("1e-400")},
      {{"bench", "--height", "10.9", "--width", "0.5", "--ratio", "1"}, "Option '--width' '0.5'" + no_pixel("1")},
      {{"render", "--width", "0.5", "--ratio", "2"}, std::nullopt},  // one pixel
      {{"render", "--width", "0.1", "--ratio", "10"}, std::nullopt},
      {{"render", "--ratio", "0"}, ratio + "'0'."},
      {{"render", "sheet", "--ratio", "-inf"}, ratio + "'-inf'."},
      {{"render", "--ratio", "1024.5"}, ratio + "'1024.5'."},
      {{"render", "--ratio", "1024"}, std::nullopt},
      {{"bench", "--ratio", "nan"}, ratio + "'nan'."},
      {{"bench", "--width", "1e10"}, "Option '--width'" + side + "'1e10'."},
      {{"bench", "--height", "-0"}, "Option '--height'" + side + "'-0'."},
      // Counts are whole as written; columns may be 0 (one column).
      {{"bench", "--runs", "1.5"}, "Option '--runs'" + whole + "'1.5'."},
      {{"bench", "--frames", "2.5"}, "Option '--frames'" + whole + "'2.5'."},
      {{"bench", "--runs", "1.0000000000000000001"}, "Option '--runs'" + whole + "'1.0000000000000000001'."},
      {{"bench", "--frames", "0.1e1", "--runs", "18446744073709551615"}, std::nullopt},
      {{"bench", "--frames", "18446744073709551616"}, "Option '--frames' must be a finite count below 2^64, not '18446744073709551616'."},
      {{"render", "sheet", "--columns", "-3"}, columns + "count of at least 0, not '-3'."},
      {{"render", "sheet", "--columns", "nan"}, columns + "finite count below 2^64, not 'nan'."},
      {{"render", "sheet", "--columns", "1e400"}, columns + "finite count below 2^64, not '1e400'."},
      {{"render", "sheet", "--columns", "1e30"}, columns + "finite count below 2^64, not '1e30'."},
      {{"render", "sheet", "--columns", "2.9"}, columns + "whole count, not '2.9'."},
      {{"render", "sheet", "--columns", "-1e-400"}, columns + "count of at least 0, not '-1e-400'."},
      {{"render", "sheet", "--columns", "0"}, std::nullopt},
      // A place to write is never empty.
      {{"render", "--out", ""}, "Option '--out' takes a path, not ''."},
      {{"render", "sheet", "--out", "", "--width", "nan"}, "Option '--out' takes a path, not ''."},
      {{"render", "crossing", "--out", "a.wav", "--out", ""}, "Option '--out' takes a path, not ''."},
      // A sheet is held whole: at most 2^28 pixels, 1165 cells in one column.
      {{"render", "sheet", "--at", zeros(65535)},
       "Can't make a sheet of 65535 stills: it would be 2560\u00d75898240 pixels, and a sheet holds at most "
       "268435456 (1 GiB)."},
      {{"render", "sheet", "--columns", "1", "--at", zeros(1166)},
       "Can't make a sheet of 1166 stills: it would be 640\u00d7419760 pixels, and a sheet holds at most "
       "268435456 (1 GiB)."},
      {{"render", "sheet", "--columns", "1", "--at", zeros(1165)}, std::nullopt},
      {{"render", "stills", "--at", zeros(65535)}, "Option '--at' names at-0.0000.png twice: for '0' and '0'."},
      // Only the faults of two values together come after the reading.
      {{"render", "sheet", "--interface", "--ratio", "5", "--at", zeros(65535), "--width", "x"},
       "Option '--width' takes a number, not 'x'."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.args), c.error) << testing::PrintToString(c.args).substr(0, 200);
}

TEST(RenderOptions, FractionListsTrimAndSkipJunk) {
  struct Case {
    std::string text;
    std::vector<Fraction> want;
  } cases[] = {
      {"0.05", {{"0.05", 0.05}}},
      {"0.1, x ,0.3", {{"0.1", 0.1}, {"0.3", 0.3}}},
      {" 0.2\t,\n0.4 ", {{"0.2", 0.2}, {"0.4", 0.4}}},
      {"\u00a00.5\u3000,\u20280.6", {{"0.5", 0.5}, {"0.6", 0.6}}},  // Unicode white space, not only ASCII
      {"", {}},
      {",,,", {}},
      {"1.5,-0.25", {{"1.5", 1.5}, {"-0.25", -0.25}}},  // outside [0, 1] used as is
      {"0.1 0.2", {}},                                  // inner space is not trimmed
      {"\u00850.7", {{"0.7", 0.7}}},
      {"\xff" "0.7", {}},  // a malformed byte is no white space
      {" 5e-1 ,NaN", {{"5e-1", 0.5}, {"NaN", std::nan("")}}},
      {"\xC0\xA0" "0.7", {}},  // nor is an overlong form of a space
  };
  for (const auto& c : cases) {
    const std::vector<Fraction> got = fraction_list(c.text);
    ASSERT_EQ(got.size(), c.want.size()) << c.text;
    for (size_t k = 0; k < got.size(); k++) {
      EXPECT_EQ(got[k].text, c.want[k].text) << c.text;
      EXPECT_TRUE(got[k].value == c.want[k].value || (std::isnan(got[k].value) && std::isnan(c.want[k].value)))
          << c.text;
    }
  }
}

TEST(RenderOptions, IntegerConversionsTruncateAndSaturate) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    uint32_t u32;
    size_t size;
  } cases[] = {
      {1920.9, 1920, 1920},
      {-5.0, 0, 0},
      {-0.5, 0, 0},
      {std::nan(""), 0, 0},
      {inf, 4294967295u, std::numeric_limits<size_t>::max()},
      {5e9, 4294967295u, 5000000000ull},
      {4294967295.0, 4294967295u, 4294967295ull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_u32(c.value), c.u32) << c.value;
    EXPECT_EQ(to_size(c.value), c.size) << c.value;
  }
}

TEST(RenderOptions, StillsAndSheetDefaults) {
  RenderOptions o = parse_render_options({"render"});
  EXPECT_EQ(o.mode, "stills");
  EXPECT_EQ(o.at, std::vector<double>{0.05});
  EXPECT_EQ(o.width_px, 1920u);
  EXPECT_EQ(o.height_px, 1080u);
  EXPECT_EQ(o.folder, "out/capture/stills");
  EXPECT_EQ(o.preroll, 3.0);
  EXPECT_FALSE(o.sweep || o.click || o.interface);

  RenderOptions r = parse_render_options({"render", "--ratio", "2"});
  EXPECT_EQ(r.width_px, 3840u);
  EXPECT_EQ(r.height_px, 2160u);
  EXPECT_EQ(parse_render_options({"render", "--width", "0.4"}).width_px, 0u);  // the renderer refuses no pixels
  RenderOptions largest = parse_render_options({"render", "--width", "1048576", "--height", "1e6", "--ratio", "1024"});
  EXPECT_EQ(largest.width_px, 1073741824u);  // no size saturates
  EXPECT_EQ(largest.height_px, 1024000000u);
  EXPECT_EQ(parse_render_options({"render", "--width", "640.7", "--ratio", "0.5"}).width_px, 320u);
  EXPECT_EQ(parse_render_options({"render", "stills", "--out", "a/b"}).folder, "a/b");

  RenderOptions s = parse_render_options({"render", "sheet", "--out", "x.png", "--at", "0.1,0.2,0.3,0.4,0.5"});
  EXPECT_EQ(s.folder, "out/capture/cells");
  EXPECT_EQ(s.sheet, "x.png");
  EXPECT_EQ(s.columns, 4u);
  EXPECT_EQ(parse_render_options({"render", "sheet"}).sheet, "out/capture/sheet.png");
  EXPECT_EQ(parse_render_options({"render", "sheet", "--at", "x"}).columns, 1u);  // empty list
}

TEST(RenderOptions, SheetColumns) {
  struct Case {
    std::vector<std::string> args;
    size_t columns;
    uint32_t width, height;
  } cases[] = {
      {{"render", "sheet", "--at", "0.1,0.2,0.3,0.4,0.5"}, 4, 2560, 720},
      {{"render", "sheet", "--columns", "0", "--at", "0.1,0.2"}, 1, 640, 720},
      {{"render", "sheet", "--columns", "9", "--at", "0.1,0.2"}, 9, 1280, 360},
      {{"render", "sheet", "--columns", "-0", "--at", "0.1,0.2"}, 1, 640, 720},
      {{"render", "sheet", "--columns", "2e0", "--at", "0.1,0.2,0.3"}, 2, 1280, 720},
      {{"render", "sheet", "--at", "0.1,0.2", "--columns"}, 2, 1280, 360},  // given last: default
      // Up to the top of the counts; the rows are still the ceiling of 2 / columns.
      {{"render", "sheet", "--columns", "18446744073709551615", "--at", "0.1,0.2"}, SIZE_MAX, 1280, 360},
      {{"render", "sheet", "--columns", "1e19", "--at", "0.1,0.2,0.3"}, 10000000000000000000u, 1920, 360},
  };
  for (const auto& c : cases) {
    RenderOptions o = parse_render_options(c.args);
    EXPECT_EQ(o.columns, c.columns);
    SheetLayout l = sheet_layout(o.at.size(), o.columns);
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
  }
  // Still k of a sheet with more columns than stills sits in column k.
  ContactSheet wide = empty_sheet(2, SIZE_MAX);
  place_still(wide, 0, std::vector<uint8_t>(4, 10), 1, 1);
  place_still(wide, 1, std::vector<uint8_t>(4, 20), 1, 1);
  ASSERT_EQ(wide.pixels.size(), size_t(1280) * 360 * 4);
  EXPECT_EQ(wide.pixels[(359 * 1280 + 1279) * 4], 20);
  EXPECT_EQ(sheet_layout(SIZE_MAX, 1).height, UINT32_MAX);  // saturates: no PNG holds it
  SheetLayout empty = sheet_layout(0, 1);
  EXPECT_EQ(empty.width, 0u);
  EXPECT_EQ(empty.height, 0u);
}

TEST(RenderOptions, NumberTexts) {
  struct Case {
    double value;
    std::string fixed, shortest;
  } cases[] = {
      {0.05, "0.0500", "0.05"},
      {0.1, "0.1000", "0.1"},
      {1.0, "1.0000", "1"},
      {-0.25, "-0.2500", "-0.25"},
      {0.12345, "0.1235", "0.12345"},
      {1e-7, "0.0000", "0.0000001"},
      {std::nan(""), "NaN", "NaN"},
      {std::numeric_limits<double>::infinity(), "inf", "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixed4(c.value), c.fixed);
    EXPECT_EQ(shortest(c.value), c.shortest);
  }
}

TEST(ContactSheet, CellsAreBoxFilteredAndEmptyCellsStayTransparent) {
  // Two 1280 x 720 stills: every cell pixel averages a 2 x 2 box.
  const uint32_t W = 1280, H = 720;
  std::vector<std::vector<uint8_t>> stills(2, std::vector<uint8_t>(size_t(W) * H * 4, 0));
  for (uint32_t y = 0; y < H; y++)
    for (uint32_t x = 0; x < W; x++) {
      uint8_t* p = &stills[0][(size_t(y) * W + x) * 4];
      p[0] = uint8_t((x % 2) * 101);  // columns alternate 0 / 101: mean 50 (rounded down)
      p[1] = uint8_t((y % 2) * 3);    // mean 1
      p[2] = 200;
      p[3] = 7;
      stills[1][(size_t(y) * W + x) * 4] = 9;
    }
  ContactSheet made = empty_sheet(stills.size(), 3);
  for (size_t k = 0; k < stills.size(); k++) place_still(made, k, stills[k], W, H);
  EXPECT_EQ(made.layout.columns, 2u);
  EXPECT_EQ(made.layout.rows, 1u);
  const std::vector<uint8_t>& sheet = made.pixels;
  ASSERT_EQ(sheet.size(), size_t(1280) * 360 * 4);
  const uint8_t* a = &sheet[(10 * 1280 + 20) * 4];
  EXPECT_EQ(a[0], 50);
  EXPECT_EQ(a[1], 1);
  EXPECT_EQ(a[2], 200);
  EXPECT_EQ(a[3], 255);
  const uint8_t* b = &sheet[(359 * 1280 + 640 + 639) * 4];
  EXPECT_EQ(b[0], 9);
  EXPECT_EQ(b[3], 255);

  // Five stills in four columns: the last three cells of the second row stay 0.
  ContactSheet made_five = empty_sheet(5, 4);
  for (size_t k = 0; k < 5; k++) place_still(made_five, k, std::vector<uint8_t>(16 * 9 * 4, 255), 16, 9);
  EXPECT_EQ(made_five.layout.width, 2560u);
  EXPECT_EQ(made_five.layout.height, 720u);
  const std::vector<uint8_t>& five = made_five.pixels;
  EXPECT_EQ(five[(400 * 2560 + 100) * 4 + 3], 255);   // still 4 at row 1, column 0
  EXPECT_EQ(five[(400 * 2560 + 700) * 4 + 3], 0);     // empty cell
  EXPECT_EQ(five[(719 * 2560 + 2559) * 4 + 0], 0);
}

TEST(ContactSheet, SmallStillsRepeatSourcePixels) {
  // A 2 x 1 still: each cell pixel takes exactly one source pixel (x1 = x0 + 1).
  ContactSheet made = empty_sheet(1, 1);
  place_still(made, 0, {10, 20, 30, 0, 200, 100, 50, 0}, 2, 1);
  const std::vector<uint8_t>& sheet = made.pixels;
  EXPECT_EQ(sheet[(100 * 640 + 319) * 4], 10);
  EXPECT_EQ(sheet[(100 * 640 + 320) * 4], 200);
  EXPECT_EQ(sheet[(359 * 640 + 639) * 4 + 2], 50);
}

TEST(KickTracker, FollowsTheKickCount) {
  KickTracker k;
  k.follow(1.0 / 60.0, 0);
  EXPECT_EQ(k.value, 0.0);
  EXPECT_EQ(k.count, 0u);
  k.follow(1.0 / 60.0, 1);
  EXPECT_EQ(k.value, 1.0);
  EXPECT_EQ(k.count, 1u);
  EXPECT_EQ(k.lastSeen, 1u);
  k.follow(0.12, 1);
  EXPECT_DOUBLE_EQ(k.value, 0.5);
  k.follow(0.0, 5);  // a jump of several counts is one kick
  EXPECT_EQ(k.count, 2u);
  EXPECT_EQ(k.lastSeen, 5u);
}
