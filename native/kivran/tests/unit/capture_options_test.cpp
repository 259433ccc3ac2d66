// The render command line, the number forms of its output and the contact-sheet geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "canvas/canvas_types.h"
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

TEST(RenderOptions, ValueOptionsTakeTheFirstOccurrenceAndTheNextArgument) {
  std::vector<std::string> args = {"render", "--out", "--at", "--at", "0.3", "--out", "b"};
  EXPECT_EQ(value_option(args, "--out"), "--at");
  EXPECT_EQ(value_option(args, "--at"), "--at");  // its value, whatever it looks like
  EXPECT_EQ(value_option({"render", "--at", "0.5"}, "--at"), "0.5");
  EXPECT_EQ(value_option({"render", "--at"}, "--at"), std::nullopt);  // given last: absent
  EXPECT_EQ(value_option({"render", "--at", "1", "--at"}, "--at"), "1");
  EXPECT_EQ(value_option({"render", "--AT", "1"}, "--at"), std::nullopt);
  EXPECT_TRUE(flag({"render", "x", "--sweep"}, "--sweep"));
  EXPECT_FALSE(flag({"render", "--sweeps"}, "--sweep"));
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
      {{"render", "--width", "5", "--width", "abc", "--out", "a", "--out", "b"}, std::nullopt, "a", 5, false, false},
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
  EXPECT_EQ(x.seconds, 2.0);
  EXPECT_EQ(parse_crossing_options({"render", "crossing", "--seconds", "22369.621125"}).error, std::nullopt);
  EXPECT_NE(parse_crossing_options({"render", "crossing", "--seconds", "22369.621126"}).error, std::nullopt);
}

// Seconds to frames is the ceiling of the decimal as written, not of its rounded product.
TEST(RenderOptions, FramesOfSecondsAsWritten) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double seconds;
    uint64_t frames;
  } cases[] = {
      {8.0, 384000},         {1.1, 52800},        {2.3, 110400}, {0.7, 33600},     {1e-5, 1},
      {1.00001, 48001},      {0.0, 0},            {-1.0, 0},     {nan, 0},         {1e300, UINT64_MAX},
      {22369.621125, WAV_MAX_FRAMES}, {22369.621126, WAV_MAX_FRAMES + 1},
  };
  for (const Case& c : cases) EXPECT_EQ(frames_of(c.seconds, 48000.0), c.frames) << c.seconds;
}

TEST(RenderOptions, NumbersFallBackToTheDefault) {
  struct Case {
    std::vector<std::string> args;
    double want;
  } cases[] = {
      {{"render", "--preroll", "1.5"}, 1.5},   {{"render", "--preroll", " 1.5"}, 3.0},
      {{"render", "--preroll", "1.5 "}, 3.0},  {{"render", "--preroll", "x"}, 3.0},
      {{"render", "--preroll", "-2e1"}, -20.0}, {{"render", "--preroll", "+.5"}, 0.5},
      {{"render", "--preroll"}, 3.0},          {{"render", "--preroll", "1", "--preroll", "2"}, 1.0},
  };
  for (const auto& c : cases) EXPECT_EQ(number_option(c.args, "--preroll", 3.0), c.want);
  EXPECT_TRUE(std::isinf(number_option({"r", "--preroll", "-Infinity"}, "--preroll", 3.0)));
  EXPECT_TRUE(std::isnan(number_option({"r", "--preroll", "NaN"}, "--preroll", 3.0)));
}

TEST(RenderOptions, FractionListsTrimAndSkipJunk) {
  struct Case {
    std::string text;
    std::vector<double> want;
  } cases[] = {
      {"0.05", {0.05}},
      {"0.1, x ,0.3", {0.1, 0.3}},
      {" 0.2\t,\n0.4 ", {0.2, 0.4}},
      {"\u00a00.5\u3000,\u20280.6", {0.5, 0.6}},  // Unicode white space, not only ASCII
      {"", {}},
      {",,,", {}},
      {"1.5,-0.25", {1.5, -0.25}},  // outside [0, 1] used as is
      {"0.1 0.2", {}},              // inner space is not trimmed
      {"\u00850.7", {0.7}},
      {"\xff" "0.7", {}},  // a malformed byte is no white space
  };
  for (const auto& c : cases) EXPECT_EQ(fraction_list(c.text), c.want) << c.text;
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
  EXPECT_EQ(parse_render_options({"render", "--width", "-5"}).width_px, 0u);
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
      {{"render", "sheet", "--columns", "-3", "--at", "0.1,0.2"}, 1, 640, 720},
      {{"render", "sheet", "--columns", "2.9", "--at", "0.1,0.2,0.3"}, 2, 1280, 720},
      {{"render", "sheet", "--at", "0.1,0.2", "--columns"}, 2, 1280, 360},  // given last: default
      // Any count of 2^64 or more saturates; the rows are still the ceiling of 2 / columns.
      {{"render", "sheet", "--columns", "inf", "--at", "0.1,0.2"}, SIZE_MAX, 1280, 360},
      {{"render", "sheet", "--columns", "1e30", "--at", "0.1,0.2,0.3"}, SIZE_MAX, 1920, 360},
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
