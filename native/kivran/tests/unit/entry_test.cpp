// Command line of the window mode and the sub-command dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <thread>

#include "entry.h"
#include "support/support.h"
#include "util/number.h"

namespace {
std::optional<bool> animations_off() { return false; }
std::optional<bool> animations_on() { return true; }
std::optional<bool> unknown() { return std::nullopt; }
int asked = 0;
std::optional<bool> counting() {
  asked++;
  return false;
}
}  // namespace

TEST(Entry, CommandDispatch) {
  EXPECT_EQ(command_of({"k", "render"}), Command::Render);
  EXPECT_EQ(command_of({"k", "bench", "--frames", "2"}), Command::Bench);
  EXPECT_EQ(command_of({"k"}), Command::Window);
  EXPECT_EQ(command_of({"k", "Render"}), Command::Window);
  EXPECT_EQ(command_of({"k", "--after", "render"}), Command::Window);
}

TEST(Entry, WindowOptionsTable) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> screenshot;
    double after;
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
  };
  for (const auto& c : cases) {
    auto o = parse_window_options(c.args, animations_on);
    EXPECT_EQ(o.screenshot, c.screenshot);
    EXPECT_EQ(o.after, c.after);
    EXPECT_FALSE(o.reduced_motion);
  }
  EXPECT_TRUE(std::isinf(parse_window_options({"k", "--after", "INFINITY"}, unknown).after));
}

TEST(Entry, ReducedMotion) {
  EXPECT_TRUE(parse_window_options({"k"}, animations_off).reduced_motion);
  EXPECT_FALSE(parse_window_options({"k"}, unknown).reduced_motion);
  asked = 0;
  EXPECT_TRUE(parse_window_options({"k", "x", "--reduced-motion"}, counting).reduced_motion);
  EXPECT_EQ(asked, 0);  // the flag wins without asking the system
  EXPECT_TRUE(parse_window_options({"k"}, counting).reduced_motion);
  EXPECT_EQ(asked, 1);
}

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
    EXPECT_EQ(std::signbit(*v), std::signbit(c.want)) << c.text;
  }
}

// Runs `f` as main runs the program: an exception leaving it reaches std::terminate.
void uncaught(void (*f)()) noexcept { f(); }

// An exception that nothing catches ends through the fatal report, on any thread.
TEST(Entry, UncaughtExceptionsEndThroughTheFatalReport) {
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
  for (const Case& c : cases)
    EXPECT_EXIT((install_terminate_handler(), uncaught(c.run)), testing::ExitedWithCode(1),
                std::string("^Kivran stopped on an unexpected error: ") + c.message + "\n$")
        << c.name;
}

TEST(Entry, WindowModeWithoutDisplayIsFatal) {
  auto r = test::run_child({test::kivran_binary(), "--after", "1"},
                           {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}, 60);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Couldn't start the event loop: "), std::string::npos) << r.err;
}
