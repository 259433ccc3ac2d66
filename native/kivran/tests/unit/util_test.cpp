// Process utilities: path joining, resource lookup, UTF-8, the clock and the fatal report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "settings.h"
#include "support/support.h"
#include "ui/repertoire.h"
#include "util/clock.h"
#include "util/fatal.h"
#include "util/resource.h"
#include "util/utf8.h"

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
  const fs::path root = (src / "../..").lexically_normal();  // the checkout's root, written plainly
  EXPECT_EQ(source_tree_resource("shaders"), root / "src" / "shaders");
  EXPECT_EQ(source_tree_resource("shadersX"), root / "src" / "shadersX");
  EXPECT_EQ(source_tree_resource("shader"), src / "vendor" / "shader");
  EXPECT_EQ(source_tree_resource("tracks/lumivasta.mp3"), root / "public" / "tracks/lumivasta.mp3");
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
  EXPECT_EQ(project_dir("out"), (source_dir() / "../..").lexically_normal() / "out");
}

// The installed program's resources are its bundle's whatever lies beside it, so a broken bundle
// names its own missing files instead of passing for the build.
TEST(Resource, TheInstalledProgramReadsItsOwnBundle) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& app);  // what lies beside bin/
  } cases[] = {
      {"a whole bundle", [](const fs::path& app) { fs::create_directories(app / "Resources/shaders"); }},
      {"no Resources", [](const fs::path&) {}},
      {"Resources a file", [](const fs::path& app) { std::ofstream(app / "Resources") << "x"; }},
      {"Resources a dangling link", [](const fs::path& app) { fs::create_symlink("gone", app / "Resources"); }},
      {"a resources folder beside the program instead",
       [](const fs::path& app) { fs::create_directories(app / "bin/resources/shaders"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    const fs::path app = tmp.path / "app";
    fs::create_directories(app / "bin");
    c.make(app);
    EXPECT_EQ(bundle_root_for(app / "bin/kivran"), app / "bin/../Resources");
  }
}

// The one UTF-8 decoder: well-formed sequences of every length give their characters, and every
// longest start of a well-formed sequence that goes no further gives one U+FFFD: overlong forms,
// surrogates, values past U+10FFFF and sequences cut short are no characters.
TEST(Utf8, DecodesStrictlyWithOneReplacementPerMalformedPart) {
  const char32_t r = 0xFFFD;
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string want;
  } cases[] = {
      {"every length", "a\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80", U"a\u00E9\u2014\U0001F600"},
      {"the ends of each length", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       U"\x7F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"},
      {"the characters around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", U"\uD7FF\uE000"},
      {"overlong forms", "\xC0\xA0\xC1\xBF\xE0\x9F\xBF\xF0\x8F\xBF\xBF", std::u32string(11, r)},
      {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", std::u32string(6, r)},
      {"past U+10FFFF", "\xF4\x90\x80\x80\xF5\x80\x80\x80", std::u32string(8, r)},
      {"cut short by the end or by another character", "\xE2\x80" "a\xF0\x9F\x98" "b\xF0\x9F", {r, U'a', r, U'b', r}},
      {"bytes that never start a character", "\x80\xBF\xF8\xFF", std::u32string(4, r)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u32string decoded, read;
    size_t malformed = c.bytes.size();
    for (size_t i = 0; i < c.bytes.size();) {
      const utf8::CodePoint p = utf8::decode(c.bytes, i);
      if (!p.valid && malformed == c.bytes.size()) malformed = i;
      decoded += p.value;
      i += p.length;
    }
    for (size_t i = 0; i < c.bytes.size();) read += ui::next_utf8(c.bytes.data(), c.bytes.size(), i);
    EXPECT_EQ(decoded, c.want);
    EXPECT_EQ(read, c.want);
    EXPECT_EQ(utf8::count(c.bytes), c.want.size());
    EXPECT_EQ(utf8::first_malformed(c.bytes), malformed);
    if (c.want.find(r) == std::u32string::npos) {
      std::string encoded;
      for (char32_t ch : c.want) encoded += utf8::encode(ch);
      EXPECT_EQ(encoded, c.bytes);
    }
  }
}

// An excerpt keeps whole characters: at most the limit of them, and "…" where it cut. What it
// shows is safe to print: control characters and malformed bytes are escapes, one character each.
TEST(Utf8, ExcerptsCutBetweenCharacters) {
  struct Case {
    std::string text;
    size_t limit;
    std::string want;
  } cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc\u2026"},
      {"\u00E9\u00E9\u00E9\u00E9", 2, "\u00E9\u00E9\u2026"},
      {"", 0, ""},
      {"\xE2\x80" "abc", 2, "\\xE2\\x80" "a\u2026"},  // one malformed sequence, one character
      {"\x1b[2J\x1b]0;x\x07", 20, "\\x1B[2J\\x1B]0;x\\x07"},
      {"a\tb\nc\rd", 20, "a\\tb\\nc\\rd"},
      {std::string("\0\x7f", 2), 20, "\\x00\\x7F"},
      {"\u009B" "2J\u0085", 20, "\\u009B2J\\u0085"},  // C1 controls, well-formed
      {"\xff\xc0\xaf", 20, "\\xFF\\xC0\\xAF"},
      {"\x1b\x1b\x1b", 2, "\\x1B\\x1B\u2026"},
      {"\\x1B \u00A0\u2028", 20, "\\x1B \u00A0\u2028"},  // no control: shown as it is
  };
  for (const Case& c : cases) EXPECT_EQ(utf8::excerpt(c.text, c.limit), c.want) << c.text << " " << c.limit;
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
