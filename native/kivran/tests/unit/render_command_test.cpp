// The render command's fatal paths, run as child processes (no GPU is reached).
#include <gtest/gtest.h>

#include "support/support.h"

TEST(RenderCommand, FatalArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"render", "bogus"}, "Unknown mode 'bogus': stills, sheet or crossing.\n"},
      {{"render", "Sheet", "--at", "0.1"}, "Unknown mode 'Sheet': stills, sheet or crossing.\n"},
      {{"render", "--width", "-5"}, "Can't render 0\u00d71080 pixels: the width, height and ratio must give at least one pixel each way.\n"},
      {{"render", "sheet", "--ratio", "0"}, "Can't render 0\u00d70 pixels: the width, height and ratio must give at least one pixel each way.\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {test::kivran_binary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test::ChildResult r = test::run_child(argv, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(r.exit_code, 1) << c.args[1];
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
}
