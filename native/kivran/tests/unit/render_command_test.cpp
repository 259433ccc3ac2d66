// The render command's fatal paths, run as child processes (no GPU is reached).
#include <gtest/gtest.h>

#include <fstream>

#include "support/support.h"

// Command lines that could never give what they ask for are refused before any work, with one
// line naming the fault: exit code 1, nothing on standard output, nothing written, no GPU or
// window reached.
TEST(RenderCommand, RefusedCommandLines) {
  const std::string stills =
      "render stills takes --at, --preroll, --ratio, --width, --height, --out, --sweep, --click and --interface.\n";
  const std::string bench = "bench takes --frames, --runs, --ratio, --width and --height.\n";
  const std::string preroll = "Option '--preroll' must be a finite number of seconds of at most 216000 frames (3600 s), ";
  const std::string wav = "Option '--seconds' is too long for a WAV file: at most 22369.621125 seconds, ";
  const std::string no_pixel = "' gives no pixel: a picture is at least one pixel each way.\n";
  const std::string side = " must be a finite number above 0 and at most 1048576, not ";
  std::string zeros = "0";  // 65535 fractions of 0, a sheet of 2560 x 5898240 pixels
  for (int k = 1; k < 65535; k++) zeros += ",0";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"render", "bogus"}, "Unknown mode 'bogus': stills, sheet or crossing.\n"},
      {{"render", "Sheet", "--at", "0.1"}, "Unknown mode 'Sheet': stills, sheet or crossing.\n"},
      // A size above 0 that gives no pixel names the values as written.
      {{"render", "--width", "0.5"}, "Option '--width' '0.5' at '--ratio' '1" + no_pixel},
      {{"render", "sheet", "--ratio", "1e-300"}, "Option '--width' '1920' at '--ratio' '1e-300" + no_pixel},
      {{"bench", "--width", "0.4"}, "Option '--width' '0.4' at '--ratio' '2" + no_pixel},
      // Every number is checked in its own row, named as written, in the order of the line.
      {{"render", "--width", "-5"}, "Option '--width'" + side + "'-5'.\n"},
      {{"render", "--width", "nan", "--at", ",,"}, "Option '--width'" + side + "'nan'.\n"},
      {{"render", "--width", "32", "--height", "1e400"}, "Option '--height'" + side + "'1e400'.\n"},
      {{"render", "sheet", "--ratio", "0"}, "Option '--ratio' must be a finite number above 0 and at most 1024, not '0'.\n"},
      {{"bench", "--width", "-5"}, "Option '--width'" + side + "'-5'.\n"},
      {{"render", "sheet", "--columns", "-3"}, "Option '--columns' must be a count of at least 0, not '-3'.\n"},
      {{"render", "sheet", "--columns", "1e400"}, "Option '--columns' must be a finite count below 2^64, not '1e400'.\n"},
      {{"bench", "--runs", "1.5"}, "Option '--runs' must be a whole count, not '1.5'.\n"},
      {{"render", "crossing", "--seconds", "-1e-400"},
       "Option '--seconds' must be a finite number of seconds, at least 0, not '-1e-400'.\n"},
      // No empty place to write; no sheet beyond what the program holds, before any rendering.
      {{"render", "--out", ""}, "Option '--out' takes a path, not ''.\n"},
      {{"render", "sheet", "--out", ""}, "Option '--out' takes a path, not ''.\n"},
      {{"render", "crossing", "--seconds", "0", "--out", ""}, "Option '--out' takes a path, not ''.\n"},
      {{"--screenshot", ""}, "Option '--screenshot' takes a path, not ''.\n"},
      {{"render", "sheet", "--at", zeros, "--width", "16", "--height", "9", "--preroll", "0"},
       "Can't make a sheet of 65535 stills: it would be 2560\u00d75898240 pixels, and a sheet holds at most 268435456 "
       "(1 GiB).\n"},
      {{"render", "--hieght", "18"}, "Unknown option '--hieght': " + stills},
      {{"render", "stills", "--width", "32", "extra"}, "Unknown option 'extra': " + stills},
      {{"render", "stills", "--columns", "2"}, "Unknown option '--columns': " + stills},
      {{"render", "--width"}, "Option '--width' needs a value: " + stills},
      {{"render", "sheet", "--at", "0.1", "--columns"},
       "Option '--columns' needs a value: render sheet takes --at, --preroll, --ratio, --width, --height, --out, "
       "--columns, --sweep, --click and --interface.\n"},
      {{"render", "crossing", "--song", "--width", "3"},
       "Unknown option '--width': render crossing takes --seconds, --out and --song.\n"},
      {{"render", "--width", "abc"}, "Option '--width' takes a number, not 'abc'.\n"},
      {{"render", "--preroll", "1.5s"}, "Option '--preroll' takes a number, not '1.5s'.\n"},
      {{"render", "crossing", "--seconds", " 1"}, "Option '--seconds' takes a number, not ' 1'.\n"},
      // A word taken as a value is not read again as an option of its own.
      {{"render", "--out", "--width", "--width", "x5"}, "Option '--width' takes a number, not 'x5'.\n"},
      {{"render", "--preroll", "inf"}, preroll + "not 'inf'.\n"},
      {{"render", "--preroll", "nan"}, "Option '--preroll' must be a finite number of seconds, at least 0, not 'nan'.\n"},
      {{"render", "--preroll", "1e300"}, preroll + "not '1e300'.\n"},
      {{"render", "sheet", "--preroll", "1e15"}, preroll + "not '1e15'.\n"},
      {{"render", "--preroll", "3600.01"}, preroll + "not '3600.01'.\n"},
      {{"render", "--preroll", "3600.008"}, preroll + "not '3600.008'.\n"},
      {{"render", "--preroll", "3600.0000000000001"}, preroll + "not '3600.0000000000001'.\n"},
      {{"render", "--at", ",,"}, "Option '--at' names no journey fraction: ',,'.\n"},
      {{"render", "sheet", "--at", "abc"}, "Option '--at' names no journey fraction: 'abc'.\n"},
      {{"render", "--at", "0.1, NaN"}, "Option '--at' takes finite journey fractions, not 'NaN'.\n"},
      {{"render", "sheet", "--at", "inf,0.2"}, "Option '--at' takes finite journey fractions, not 'inf'.\n"},
      {{"render", "--at", "0.3,-inf"}, "Option '--at' takes finite journey fractions, not '-inf'.\n"},
      {{"render", "stills", "--interface", "--width", "3", "--height", "2", "--ratio", "40", "--preroll", "0"},
       "Option '--ratio' is too large for the interface: its text is drawn at ratios up to 4, not '40'.\n"},
      {{"render", "--interface", "--ratio", "4.0000000000000001"},
       "Option '--ratio' is too large for the interface: its text is drawn at ratios up to 4, not "
       "'4.0000000000000001'.\n"},
      // A value is quoted short, and nothing it holds reaches the terminal raw.
      {{"render", "--at", std::string(130000, '1') + "x"},
       "Option '--at' names no journey fraction: '" + std::string(100, '1') + "\u2026'.\n"},
      {{"render", "--\x1b[2J\x1b[31m"}, "Unknown option '--\\x1B[2J\\x1B[31m': " + stills},
      {{"render", "St\x1b[2Jills"}, "Unknown mode 'St\\x1B[2Jills': stills, sheet or crossing.\n"},
      {{"bench", "--ratio", "2\x07\x08\x7f"}, "Option '--ratio' takes a number, not '2\\x07\\x08\\x7F'.\n"},
      {{"render", "crossing", "--seconds", "inf"}, wav + "not 'inf'.\n"},
      {{"render", "crossing", "--seconds", "22369.7"}, wav + "not '22369.7'.\n"},
      {{"render", "crossing", "--seconds", "22369.621126"}, wav + "not '22369.621126'.\n"},
      // Nothing wrong passes as a file or a table: a value given again, a length below 0, no frames,
      // two stills with one file name.
      {{"render", "crossing", "--seconds", "1", "--seconds", "abc"}, "Option '--seconds' takes a number, not 'abc'.\n"},
      {{"render", "crossing", "--seconds", "-5"},
       "Option '--seconds' must be a finite number of seconds, at least 0, not '-5'.\n"},
      {{"bench", "--frames", "0"}, "Option '--frames' must be a count of at least 1, not '0'.\n"},
      {{"render", "--at", "0.00001,0.00004"}, "Option '--at' names at-0.0000.png twice: for '0.00001' and '0.00004'.\n"},
      {{"bench", "--frames", "inf"}, "Option '--frames' must be a finite count below 2^64, not 'inf'.\n"},
      {{"bench", "--runs", "1e20"}, "Option '--runs' must be a finite count below 2^64, not '1e20'.\n"},
      {{"bench", "--runs", "NaN"}, "Option '--runs' must be a finite count below 2^64, not 'NaN'.\n"},
      {{"bench", "--preroll", "1"}, "Unknown option '--preroll': " + bench},
      {{"bench", "--frames"}, "Option '--frames' needs a value: " + bench},
      {{"bench", "--ratio", "2x"}, "Option '--ratio' takes a number, not '2x'.\n"},
      // The window's screenshot: a wait that never ends is refused, other words stay ignored.
      {{"--screenshot", "shot.png", "--after", "nan"}, "Option '--after' must be a finite number of seconds, not 'nan'.\n"},
      {{"--whatever", "--after", "-inf"}, "Option '--after' must be a finite number of seconds, not '-inf'.\n"},
      {{"--after", "1e" + std::string(200, '9')},
       "Option '--after' must be a finite number of seconds, not '1e" + std::string(98, '9') + "\u2026'.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args).substr(0, 200));
    test::TempDir root;
    std::vector<std::string> argv = {test::kivran_binary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test::ChildResult r = test::run_child(
        argv, {{"KIVRAN_ROOT", root.path.string()}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
        20.0);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::filesystem::is_empty(root.path));
  }
}

// `render sheet --at ,` once truncated an existing sheet before finding it had nothing to show.
TEST(RenderCommand, ARefusedSheetLeavesTheOldOne) {
  test::TempDir root;
  std::filesystem::create_directories(root.path / "out/capture");
  std::ofstream(root.path / "out/capture/sheet.png") << "the old sheet";
  test::ChildResult r = test::run_child({test::kivran_binary(), "render", "sheet", "--at", ","},
                                        {{"KIVRAN_ROOT", root.path.string()}, {"DISPLAY", std::nullopt}});
  EXPECT_EQ(r.exit_code, 1);
  std::ifstream in(root.path / "out/capture/sheet.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old sheet");
}

// Printed lines belong to what a command delivers: an unwritable standard output is a failure.
TEST(RenderCommand, UnwritableStandardOutputIsAFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  test::TempDir root;
  test::ChildResult r = test::run_child(
      {"/bin/sh", "-c", "exec \"$0\" render crossing --seconds 0 --out a.wav > /dev/full", test::kivran_binary()},
      {{"KIVRAN_ROOT", root.path.string()}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Couldn't write to standard output.\n");
  EXPECT_TRUE(std::filesystem::exists(root.path / "a.wav"));  // the work itself was done
}
