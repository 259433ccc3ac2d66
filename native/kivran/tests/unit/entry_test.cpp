// Command line of the window mode and the sub-command dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <thread>

#include "entry.h"
#include "support/support.h"
#include "util/number.h"

namespace {
// Answers from the system's animation preference. Animations off means reduced motion is wanted;
// nullopt means the system gave no answer, which counts as not reduced.
std::optional<bool> animations_off() { return false; }
std::optional<bool> animations_on() { return true; }
std::optional<bool> unknown() { return std::nullopt; }
// Counts calls to counting, so a test can tell whether the parser consulted the system at all.
int asked = 0;
std::optional<bool> counting() {
  asked++;
  return false;
}
}  // namespace

// Only the argument right after the program name picks a sub-command, matched case-sensitively.
// "Render", or "render" behind an option, falls back to the window mode.
TEST(Entry, CommandDispatch) {
  EXPECT_EQ(command_of({"k", "render"}), Command::Render);
  EXPECT_EQ(command_of({"k", "bench", "--frames", "2"}), Command::Bench);
  EXPECT_EQ(command_of({"k"}), Command::Window);
  EXPECT_EQ(command_of({"k", "Render"}), Command::Window);
  EXPECT_EQ(command_of({"k", "--after", "render"}), Command::Window);
}

TEST(Entry, WindowOptionsTable) {
  // The rows show these rules: a missing value keeps the default wait of 5; a non-number gives 0
  // with no message; the first of a repeated option wins; --screenshot takes the next argument as
  // its path even if it looks like an option.
  const std::string not_finite = "Option '--after' must be a finite number of seconds, not ";
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> screenshot;
    double after;
    std::optional<std::string> error;
  } cases[] = {
      {{"k"}, std::nullopt, 5.0},
      {{"k", "--after"}, std::nullopt, 5.0},
      {{"k", "--after", "x1"}, std::nullopt, 0.0},
      {{"k", "--after", "2.5"}, std::nullopt, 2.5},
      {{"k", "--after", " 2"}, std::nullopt, 0.0},
      {{"k", "--screenshot", "--after", "3"}, "--after", 3.0},
      {{"k", "--screenshot", "a.png", "--screenshot", "b.png"}, "a.png", 5.0},
      {{"k", "--screenshot"}, std::nullopt, 5.0},
      {{"k", "--after", "1", "--after", "2"}, std::nullopt, 1.0},
      {{"k", "--after", "2\x1b[2J"}, std::nullopt, 0.0},  // no number: 0, no message
      // A message quotes the value short: a wait that never ends, however it is written.
      {{"k", "--after", "-INF"}, std::nullopt, -INFINITY, not_finite + "'-INF'."},
      {{"k", "--after", "1e" + std::string(1000, '9')}, std::nullopt, INFINITY,
       not_finite + "'1e" + std::string(98, '9') + "\u2026'."},
      {{"k", "--screenshot", "", "--after", "nan"}, "", NAN, "Option '--screenshot' takes a path, not ''."},
  };
  // The trace is cut to 100 characters because one row holds a thousand-digit exponent.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args).substr(0, 100));
    auto o = parse_window_options(c.args, animations_on);
    EXPECT_EQ(o.screenshot, c.screenshot);
    // NaN never equals itself, so two NaNs count as a match through isnan.
    EXPECT_TRUE(o.after == c.after || (std::isnan(o.after) && std::isnan(c.after)));
    EXPECT_EQ(o.error, c.error);
    // Every row parses with animations_on, so reduced motion must stay off.
    EXPECT_FALSE(o.reduced_motion);
  }
  // With no system answer, "INFINITY" still parses to an infinite wait.
  EXPECT_TRUE(std::isinf(parse_window_options({"k", "--after", "INFINITY"}, unknown).after));
}

TEST(Entry, ReducedMotion) {
  EXPECT_TRUE(parse_window_options({"k"}, animations_off).reduced_motion);
  EXPECT_FALSE(parse_window_options({"k"}, unknown).reduced_motion);
  asked = 0;
  // The flag is honoured anywhere in the arguments, here after a stray "x".
  EXPECT_TRUE(parse_window_options({"k", "x", "--reduced-motion"}, counting).reduced_motion);
  EXPECT_EQ(asked, 0);  // the flag wins without asking the system
  // Without the flag, the system is asked exactly once and its "animations off" turns reduced
  // motion on.
  EXPECT_TRUE(parse_window_options({"k"}, counting).reduced_motion);
  EXPECT_EQ(asked, 1);
}

// Accepted: an optional sign, digits with at most one point and at least one digit, then an
// optional exponent that needs digits. Rejected: whitespace, hex and underscores. inf, infinity
// and nan are accepted in any case with a sign, and an exponent too large gives infinity rather
// than a failure.
TEST(Number, FloatGrammar) {
  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"1", 1.0},        {"-2.5", -2.5},   {"+3", 3.0},      {".5", 0.5},   {"5.", 5.0},    {"1e3", 1000.0},
      {"1E-2", 0.01},    {"2.5e+1", 25.0}, {"", std::nullopt}, {".", std::nullopt}, {"e5", std::nullopt},
      {"1e", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"0x10", std::nullopt}, {"1_0", std::nullopt},
      {"--1", std::nullopt}, {"1e400", INFINITY},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_f64(c.text), c.want) << c.text;
  for (const char* t : {"inf", "Inf", "-INF", "infinity", "InFiNiTy", "+inf"}) {
    auto v = parse_f64(t);
    ASSERT_TRUE(v) << t;
    EXPECT_TRUE(std::isinf(*v)) << t;
  }
  for (const char* t : {"nan", "NaN", "-nan"}) EXPECT_TRUE(std::isnan(parse_f64(t).value_or(0))) << t;
  EXPECT_FALSE(parse_f64("infinit"));
}

// The true magnitude decides the result, leading zeros and exponent together. For example, "0."
// plus 400 zeros plus "1e400" is 1e-401 × 1e400 = 0.1, and the same digits with e+50 give 1e-351,
// which rounds to zero.
TEST(Number, OutOfRangeRoundsToZeroOrInfinityByMagnitude) {
  const std::string zeros(400, '0');
  struct Case {
    std::string text;
    double want;
  } cases[] = {
      {"0." + zeros + "1", 0.0},         // underflow written without an exponent
      {"-0." + zeros + "1", -0.0},
      {"1e-400", 0.0},
      {"0." + zeros + "1e+50", 0.0},     // still far below the smallest double
      {"000" + zeros + ".5e-330", 0.0},  // leading zeros count for nothing
      {"1" + zeros, INFINITY},
      {"0." + zeros + "1e800", INFINITY},
      {"1e99999999999999999999", INFINITY},
      {"0." + zeros + "1e400", 0.1},     // in range after all
  };
  for (const auto& c : cases) {
    auto v = parse_f64(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, c.want) << c.text;
    // == treats -0.0 and 0.0 as equal, so the sign is checked on its own.
    EXPECT_EQ(std::signbit(*v), std::signbit(c.want)) << c.text;
  }
}

// Decimals as written, exactly: a bound holds for the digits given, not for the nearest double
// (3600.0000000000001 and 4.0000000000000001 read as 3600 and 4).
TEST(Number, ExactDecimalsAsWritten) {
  // compare_exact returns -1, 0 or 1 for the decimal values as written. Each pair is also checked
  // reversed to confirm the sign flips. Unlike parse_f64, "-1e-400" stays below zero here.
  const std::string zeros(400, '0');
  struct Order {
    std::string a, b;
    int want;
  } orders[] = {
      {"3600", "3600", 0},
      {"3600.000", "3600", 0},
      {"36e2", "3600", 0},
      {"0.036E+5", "3600", 0},
      {"003600.", "3600", 0},
      {"3600.0000000000001", "3600", 1},
      {"3600.008", "3600", 1},
      {"3599.9999999999999999", "3600", -1},
      {"4.0000000000000001", "4", 1},
      {"22369.6211250000000000001", "22369.621125", 1},
      {"22369621125e-6", "22369.621125", 0},
      {"0.1", "0.09", 1},
      {"0.1", "0.10000000000000000001", -1},
      {"1e-5", ".00001", 0},
      {"-0", "0", 0},
      {"+0.000e-9", "-0", 0},
      {"-1e-400", "0", -1},
      {"0." + zeros + "1", "0", 1},
      {"-5", "-4", -1},
      {"-4.0000000000000001", "-4", -1},
      {"1e400", std::string(400, '9'), 1},
      {"1e999999999999", "1e400", 1},  // an exponent far beyond a double's saturates, in order
  };
  for (const Order& o : orders) {
    EXPECT_EQ(compare_exact(o.a, o.b), o.want) << o.a << " " << o.b;
    EXPECT_EQ(compare_exact(o.b, o.a), -o.want) << o.b << " " << o.a;
  }
  // exact() multiplies the text by factor. whole is the integer part, or nullopt past UINT64_MAX,
  // and fraction marks a nonzero remainder. For example, 1.0000000000000002 × 48000 =
  // 48000.0000000000096 gives 48000 with a fraction, and 384307168202282.325 × 48000 =
  // 18446744073709551600 exactly.
  struct Reading {
    std::string text;
    uint32_t factor;
    bool negative;
    std::optional<uint64_t> whole;
    bool fraction;
  } readings[] = {
      {"1.5", 1, false, 1, true},
      {"0.1e1", 1, false, 1, false},
      {"-0", 1, false, 0, false},
      {"-1e-400", 1, true, 0, true},
      {"1.1", 48000, false, 52800, false},
      {"1.0000000000000002", 48000, false, 48000, true},
      {"18446744073709551615", 1, false, UINT64_MAX, false},
      {"18446744073709551616", 1, false, std::nullopt, false},
      {"384307168202282.325", 48000, false, 18446744073709551600u, false},
      {"25e-1", 2, false, 5, false},
  };
  for (const Reading& r : readings) {
    const Exact e = exact(r.text, r.factor);
    EXPECT_EQ(e.negative, r.negative) << r.text;
    EXPECT_EQ(e.whole, r.whole) << r.text;
    EXPECT_EQ(e.fraction, r.fraction) << r.text;
  }
}

// Runs `f` as main runs the program: an exception leaving it reaches std::terminate.
void uncaught(void (*f)()) noexcept { f(); }

// An exception that nothing catches ends through the fatal report, on any thread.
TEST(Entry, UncaughtExceptionsEndThroughTheFatalReport) {
  // The cases cover a throw on the main thread, a throw on another thread, a thrown int, and a
  // bare terminate call. The anchored pattern requires exactly that one line on stderr, with exit
  // code 1.
  struct Case {
    const char* name;
    void (*run)();
    const char* message;
  } cases[] = {
      {"main thread", [] { throw std::runtime_error("broken input"); }, "broken input"},
      {"other thread", [] { std::thread([] { throw std::length_error("vector too long"); }).join(); },
       "vector too long"},
      {"not a std::exception", [] { throw 42; }, "an exception of unknown type"},
      {"terminate", [] { std::terminate(); }, "the program was stopped without an exception"},
  };
  // The handler is installed inside the death-test child, so the test process itself keeps its own
  // terminate behaviour.
  for (const Case& c : cases)
    EXPECT_EXIT((install_terminate_handler(), uncaught(c.run)), testing::ExitedWithCode(1),
                std::string("^Kivran stopped on an unexpected error: ") + c.message + "\n$")
        << c.name;
}

TEST(Entry, WindowModeWithoutDisplayIsFatal) {
  // Runs the real binary with both display variables removed, so the window mode cannot reach a
  // display server.
  auto r = test::run_child({test::kivran_binary(), "--after", "1"},
                           {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}, 60);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Couldn't start the event loop: "), std::string::npos) << r.err;
}
