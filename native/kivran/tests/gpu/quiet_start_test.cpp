// A run's standard error carries only the program's own lines: on a machine with no Vulkan
// loader the GPU start-up prints nothing of its own.
#include <gtest/gtest.h>

#include "platform/library.h"
#include "support/support.h"

TEST(QuietStart, NoNoticeWithoutAVulkanLoader) {
  if (platform::open_library("libvulkan.so.1")) GTEST_SKIP() << "this machine has a Vulkan loader";
  test::TempDir root;
  test::ChildResult r = test::run_child(
      {test::kivran_binary(), "render", "stills", "--at", "0.05", "--width", "32", "--height", "18", "--preroll", "0"},
      {{"KIVRAN_ROOT", root.path.string()},
       {"KIVRAN_SHADERS", (test::project_root() / "src/shaders").string()},
       {"KIVRAN_GPU_DEBUG", std::nullopt},
       {"DISPLAY", std::nullopt},
       {"WAYLAND_DISPLAY", std::nullopt}},
      300.0);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}
