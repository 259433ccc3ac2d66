// Process utilities: path joining, resource lookup, the clock and the fatal report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "settings.h"
#include "support/support.h"
#include "util/clock.h"
#include "util/fatal.h"
#include "util/resource.h"

TEST(JoinNormalized, Cases) {
  struct Case {
    const char* base;
    const char* name;
    const char* want;
  } cases[] = {
      {"a\\b", "../c", "a/c"},   {"/x/y", "./z", "/x/y/z"}, {"a", "../../b", "../b"},
      {"a", "b//c/.", "a/b/c"},  {"", "b", "/b"},          {"a", "b\\c", "a/b\\c"},
      {"/", "..", "/.."},          {"a/b", "../../..", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(join_normalized(c.base, c.name).string(), c.want) << c.base << " + " << c.name;
}

TEST(Resource, SourceTreeRules) {
  unsetenv("KIVRAN_ROOT");
  fs::path src = source_dir();
  EXPECT_EQ(source_tree_resource("shaders"), src / "../.." / "src" / "shaders");
  EXPECT_EQ(source_tree_resource("shadersX"), src / "../.." / "src" / "shadersX");
  EXPECT_EQ(source_tree_resource("shader"), src / "vendor" / "shader");
  EXPECT_EQ(source_tree_resource("tracks/lumivasta.mp3"), src / "../.." / "public" / "tracks/lumivasta.mp3");
  EXPECT_EQ(source_tree_resource("track"), src / "vendor" / "track");
  EXPECT_EQ(source_tree_resource("icon.png"), src / "assets" / "icon.png");
  EXPECT_EQ(source_tree_resource("olvaten.png"), src / "vendor" / "olvaten.png");
}

TEST(Resource, ProjectRootFromEnvironment) {
  setenv("KIVRAN_ROOT", "/opt/k", 1);
  EXPECT_EQ(project_dir("out"), fs::path("/opt/k/out"));
  EXPECT_EQ(source_tree_resource("shaders"), fs::path("/opt/k/src/shaders"));
  setenv("KIVRAN_ROOT", "", 1);  // set but empty: still the root
  EXPECT_EQ(project_dir("out"), fs::path("out"));
  unsetenv("KIVRAN_ROOT");
  EXPECT_EQ(project_dir("out"), source_dir() / "../.." / "out");
}

TEST(Resource, BundleRootCandidates) {
  test::TempDir tmp;
  fs::path bin = tmp.path / "app" / "bin";
  fs::create_directories(bin);
  fs::path exe = bin / "kivran";
  EXPECT_FALSE(bundle_root_for(exe).has_value());
  fs::create_directories(bin / "resources");  // the folder marks the bundle, whatever it holds
  EXPECT_EQ(bundle_root_for(exe), bin / "resources");
  auto plant = [](const fs::path& root) {
    fs::create_directories(root / "shaders");
    std::ofstream(root / "shaders/background.wgsl") << "//";
  };
  plant(bin / "resources");
  EXPECT_EQ(bundle_root_for(exe), bin / "resources");
  plant(bin / "../Resources");
  EXPECT_EQ(bundle_root_for(exe), bin / "../Resources");
  EXPECT_FALSE(bundle_root_for("kivran").has_value());
}

TEST(Clock, StartsNearZeroAndGrows) {
  // The first reading of a fresh process sets the start, so it is about 0; the re-executed child
  // of the threadsafe style starts with an unset clock whatever ran before in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        double first = seconds();
        double second = seconds();
        std::exit(first < 0.5 && second >= first ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
  double a = seconds(), b = seconds();
  EXPECT_GE(b, a);
}

TEST(Settings, CurrentIsTheBuiltInRecord) {
  Settings a = settings::current(), b = settings::current();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.aperture_scale, 0.0025);
  EXPECT_EQ(a.field_of_view, 50.0);
  EXPECT_EQ(a.scroll_distance, 13.0);
  EXPECT_EQ(a.surface, 1.0);
  EXPECT_TRUE(a.adaptive_scale);
  EXPECT_EQ(a.pressure_iterations, 20u);
  EXPECT_EQ(a.fluid_resolution, 256u);
  EXPECT_TRUE(a.fluid_enabled);
  EXPECT_FALSE(a.fluid_dye);
}

TEST(FatalDeathTest, LineOnStandardErrorAndExitCodeOne) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EXIT(fatal("Couldn't read shader 'x.wgsl'"), testing::ExitedWithCode(1), "Couldn't read shader 'x.wgsl'\n");
  EXPECT_EXIT(fatal_no_gpu(), testing::ExitedWithCode(1), "This piece needs a GPU with WebGPU support.");
}
