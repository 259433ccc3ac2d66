// The WGSL reader: struct layout of `Uniforms`, group-0 resources, use per entry point, parse
// errors and their rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gpu/wgsl/reader.h"
#include "support/wgsl_constants.h"

namespace {

// On failure it records the rendered diagnostic as a test failure but still returns an empty
// reflection. The caller's own checks then fail with names and values, instead of the test
// stopping here.
gpu::WgslReflection reflect(const std::string& source) {
  gpu::WgslParse p = gpu::reflect_wgsl(source);
  EXPECT_TRUE(p.reflection.has_value()) << gpu::render_diagnostic(source, p.error);
  return p.reflection.value_or(gpu::WgslReflection{});
}

// Compares the members in order by name, offset and size, then the rounded total size. The ASSERT
// on the count returns from this helper only, so the caller goes on to its next case.
void expect_members(const gpu::WgslReflection& r, const std::vector<gpu::UniformMember>& members,
                    uint32_t uniform_size, const std::string& name) {
  ASSERT_EQ(r.members.size(), members.size()) << name;
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(r.members[i].name, members[i].name) << name;
    EXPECT_EQ(r.members[i].offset, members[i].offset) << name << " " << members[i].name;
    EXPECT_EQ(r.members[i].size, members[i].size) << name << " " << members[i].name;
  }
  EXPECT_EQ(r.uniform_size, uniform_size) << name;
}

// A WGSL text and what reflecting it must give: the members of `Uniforms` and its rounded size,
// or the message of the diagnostic that refuses it.
struct ReflectCase {
  std::string name;
  std::string src;
  std::vector<gpu::UniformMember> members;
  // Size of Uniforms after rounding up to the struct's alignment; compared only when error is
  // empty.
  uint32_t uniform_size = 0;
  std::string error;  // empty: the text reflects
};

// A refusal is checked by its message alone, not its line or column. An accepted text prints its
// diagnostic if reflection fails unexpectedly.
void check(const ReflectCase& c) {
  gpu::WgslParse p = gpu::reflect_wgsl(c.src);
  if (!c.error.empty()) {
    ASSERT_FALSE(p.reflection.has_value()) << c.name;
    EXPECT_EQ(p.error.message, c.error) << c.name;
    return;
  }
  ASSERT_TRUE(p.reflection.has_value()) << c.name << "\n" << gpu::render_diagnostic(c.src, p.error);
  expect_members(*p.reflection, c.members, c.uniform_size, c.name);
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The group-0 bindings some entry point of `src` uses, in ascending order.
std::vector<uint32_t> used_sorted(const std::string& src) {
  // reflect reports bindings in the order they are first reached (see the resources test). Sorting
  // turns them into a set, so body cases need not predict that order.
  std::vector<uint32_t> used = reflect(src).used;
  std::sort(used.begin(), used.end());
  return used;
}

// A function body and the bindings it must use (ascending), for a shader whose text up to the body
// is `head` and which ends with `return vec4f(x);`.
struct BodyCase {
  const char* name;
  const char* body;
  std::vector<uint32_t> used;
};

// Each body is spliced into the head and closed with a return of x and a brace. The head must
// therefore open a function and declare x, and any binding its own lines use shows in every case.
void expect_uses(const std::string& head, const std::vector<BodyCase>& cases) {
  for (const BodyCase& c : cases)
    EXPECT_EQ(used_sorted(head + c.body + "\n  return vec4f(x);\n}\n"), c.used) << c.name;
}

struct LayoutCase {
  const char* name;
  const char* declarations;  // before `struct Uniforms`
  const char* body;          // members of Uniforms
  std::vector<gpu::UniformMember> members;
  uint32_t uniform_size;
};

// Worked cases: "f32 then vec3f" puts b at 16 because vec3f aligns to 16; it ends at 28 and rounds
// up to 32. In "align and size", @align(32) moves b to 32, c starts at 36 and @size(20) pushes d
// to 56; the struct ends at 60 and rounds to 64.
TEST(WgslLayout, UniformsMembersFollowTheLayoutRules) {
  const LayoutCase cases[] = {
      {"f32 then vec3f", "", "a: f32, b: vec3f,", {{"a", 0, 4}, {"b", 16, 12}}, 32},
      {"exactly 64 bytes", "", "m: mat4x4f", {{"m", 0, 64}}, 64},
      {"scalars pack", "", "a: f32, b: f32, c: vec2f, d: f32", {{"a", 0, 4}, {"b", 4, 4}, {"c", 8, 8}, {"d", 16, 4}}, 32},
      {"vec3 then scalar fills the gap", "", "p: vec3f, s: f32", {{"p", 0, 12}, {"s", 12, 4}}, 16},
      {"array of vec4f", "", "t: f32, w: array<vec4f, 32>", {{"t", 0, 4}, {"w", 16, 512}}, 528},
      {"array count from a const", "const N = 4u;", "w: array<vec4<f32>, N * 2>", {{"w", 0, 128}}, 128},
      {"nested struct", "struct Light { dir: vec3f, power: f32, color: vec3f }",
       "a: f32, l: Light, b: f32", {{"a", 0, 4}, {"l", 16, 32}, {"b", 48, 4}}, 64},
      {"align and size", "", "a: f32, @align(32) b: f32, @size(20) c: f32, d: f32",
       {{"a", 0, 4}, {"b", 32, 4}, {"c", 36, 4}, {"d", 56, 4}}, 64},
      {"matrices", "", "a: mat3x3f, b: mat2x2<f32>, c: f32", {{"a", 0, 48}, {"b", 48, 16}, {"c", 64, 4}}, 80},
      {"integer members and alias", "alias Count = u32;", "n: Count, v: vec2i, q: vec4u",
       {{"n", 0, 4}, {"v", 8, 8}, {"q", 16, 16}}, 32},
      {"trailing scalar rounds to 16", "", "x: f32", {{"x", 0, 4}}, 16},
      {"array count from a const declared later", "", "w: array<vec4f, LATER>, t: f32", {{"w", 0, 64}, {"t", 64, 4}}, 80},
      {"count from consts declared later, nested", "", "w: array<array<f32, LATER>, TWICE / 4>, t: f32",
       {{"w", 0, 128}, {"t", 128, 4}}, 144},
  };
  for (const auto& c : cases) {
    // LATER and TWICE come after the struct so cases can name constants declared further down.
    // LATER = 4 gives array<vec4f, 4> = 64 bytes. TWICE = 32, and 32 / 4 = 8 arrays of 4 f32,
    // which is 128 bytes.
    std::string src = std::string(c.declarations) + "\nstruct Uniforms {" + c.body + "}\nconst LATER = 4u;\nconst TWICE = LATER * 8;\n";
    expect_members(reflect(src), c.members, c.uniform_size, c.name);
  }
}

// None of these texts is refused: with no struct named Uniforms, or with that name taken by an
// alias of a non-struct type, reflection succeeds with no members and a size of 0.
TEST(WgslLayout, NoUniformsStructOrANonStructNameGivesNothing) {
  for (const char* src : {"struct Other { a: f32 }", "alias Uniforms = vec4f;\nstruct Later { a: f32 }",
                          "alias Uniforms = f32; struct Uniforms { a: f32 }"}) {
    gpu::WgslReflection r = reflect(src);
    EXPECT_TRUE(r.members.empty()) << src;
    EXPECT_EQ(r.uniform_size, 0u) << src;
  }
}

// Bindings are declared out of numeric order. A group-1 variable is mixed in, and binding 5 is
// never read because vs shadows it with a local. fs reaches tFluid and fluidSampler only through
// deeper and then fluid_at.
const char* kResources = R"(
struct Uniforms { time: f32 }
@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(0) @binding(3) var tFluid: texture_2d<f32>;
@group(1) @binding(0) var<storage, read> elsewhere: array<f32>;
@group(0) @binding(1) var fluidSampler: sampler;
@group(0) @binding(2) var<storage, read_write> particles: array<vec4f>;
@group(0) @binding(5) var unused: texture_2d<f32>;

fn fluid_at(uv: vec2f) -> vec4f {
  return textureSampleLevel(tFluid, fluidSampler, uv, 0.0);
}

fn deeper(uv: vec2f) -> vec4f { return fluid_at(uv) * 2.0; }

@vertex fn vs(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
  let unused = vec4f(0.0);          // a local that shadows the global
  return particles[i] + unused;
}

@fragment fn fs(@builtin(position) p: vec4f) -> @location(0) vec4f {
  var s: Uniforms;
  s.time = uniforms.time;
  return deeper(p.xy) * s.time;
}
)";

TEST(WgslResources, GroupZeroInDeclarationOrderAndUseThroughCalls) {
  gpu::WgslReflection r = reflect(kResources);
  std::vector<std::pair<std::string, uint32_t>> got;
  // Pairs of name and binding, in the order reflection lists the group-0 resources.
  for (const auto& res : r.resources) got.emplace_back(res.name, res.binding);
  std::vector<std::pair<std::string, uint32_t>> want = {
      {"uniforms", 0}, {"tFluid", 3}, {"fluidSampler", 1}, {"particles", 2}, {"unused", 5}};
  EXPECT_EQ(got, want);  // the group-1 variable is not listed
  // vs uses particles; fs uses uniforms directly and tFluid + fluidSampler through two calls.
  EXPECT_EQ(r.used, (std::vector<uint32_t>{2, 0, 3, 1}));
  // Entry points come in declaration order, each with its stage name.
  ASSERT_EQ(r.entry_points.size(), 2u);
  EXPECT_EQ(r.entry_points[0].name, "vs");
  EXPECT_EQ(r.entry_points[1].stage, "fragment");
}

// A for loop's variable is scoped to the loop: a global of the same name used after (or before)
// the loop is still a use, one used only inside the loop is not.
TEST(WgslResources, ForLoopVariablesStayInTheLoop) {
  // The head already reads uniforms.t, so binding 1 is expected in every case; only binding 0
  // depends on the loop's scoping.
  expect_uses(R"(
struct Uniforms { t: f32 }
@group(0) @binding(0) var tex: texture_2d<f32>;
@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@fragment fn fs() -> @location(0) vec4f {
  var x = uniforms.t;
  )", {
      {"global used after the loop", "for (var tex = 0; tex < 4; tex++) { x += f32(tex); }\n  x += textureLoad(tex, vec2i(0), 0).x;", {0, 1}},
      {"global used before the loop", "x += textureLoad(tex, vec2i(0), 0).x;\n  for (var tex = 0; tex < 4; tex++) { x += 1.0; }", {0, 1}},
      {"only the loop's own", "for (var tex = 0; tex < 4; tex++) { x += f32(tex); }", {1}},
      {"nested loops and blocks", "for (var i = 0; i < 2; i++) { for (var tex = 0; tex < 2; tex++) { if (x > 0.0) { x += 1.0; } } }\n"
                                  "  x += textureLoad(tex, vec2i(0), 0).x;", {0, 1}},
      {"a let in the body", "for (var i = 0; i < 2; i++) { let tex = 1.0; x += tex; }\n  x += textureLoad(tex, vec2i(0), 0).x;", {0, 1}},
  });
}

TEST(WgslResources, MemberNamesAndUnreachableFunctionsDoNotCount) {
  // u.tex is a member access, not the global tex, and never_called reads tex but no entry point
  // calls it. Only binding 1 counts.
  const char* src = R"(
struct S { tex: f32 }
@group(0) @binding(0) var tex: texture_2d<f32>;
@group(0) @binding(1) var<uniform> u: S;
fn never_called() -> f32 { return textureLoad(tex, vec2i(0), 0).x; }
@compute @workgroup_size(64) fn simulate(@builtin(global_invocation_id) id: vec3u) {
  let x = u.tex;
}
)";
  gpu::WgslReflection r = reflect(src);
  EXPECT_EQ(r.used, (std::vector<uint32_t>{1}));
}

// The names in a statement's @diagnostic(...) are a severity and a rule, never uses of globals.
TEST(WgslResources, DiagnosticAttributesNameNoGlobals) {
  // The globals are named off and derivative_uniformity on purpose, so that the attribute's
  // arguments would read as uses if the reader mistook them for names.
  expect_uses(R"(
struct Uniforms { a: f32 }
@group(0) @binding(0) var<uniform> off: Uniforms;
@group(0) @binding(1) var derivative_uniformity: texture_2d<f32>;
@fragment fn fs() -> @location(0) vec4f {
  var x = 0.0;
  )", {
      {"on a block", "@diagnostic(off, derivative_uniformity) { x += 1.0; }", {}},
      {"on an if", "@diagnostic(off, derivative_uniformity) if x > 0.0 { x += 1.0; }", {}},
      {"the global used inside", "@diagnostic(off, derivative_uniformity) { x += off.a; }", {0}},
  });
}

TEST(WgslParse, AcceptsTheSyntaxOurShadersUse) {
  // Covers enable and diagnostic directives, a nested block comment, override, const_assert, a
  // trailing comma, private and workgroup variables, a hex literal, templated constructors and
  // arrayLength. Only binding 0 exists, so used must be exactly {0}.
  const char* src = R"(
enable f16;
diagnostic(off, derivative_uniformity);
/* block /* nested */ comment */
const PI: f32 = 3.14159265;
override scale = 1.0;
const_assert 1 < 2;
struct Particle { pos: vec4f, vel: vec4f, col: vec4f, misc: vec4f, extra: vec4f, }
@group(0) @binding(0) var<storage, read_write> particles: array<Particle>;
var<private> seed: u32 = 7u;
var<workgroup> shared_data: array<f32, 64>;
fn hash(x: u32) -> u32 { var v = x; v ^= v >> 16u; v = v * 0x7feb352du; return v; }
@compute @workgroup_size(64, 1, 1)
fn simulate(@builtin(global_invocation_id) id: vec3<u32>) {
  let i = id.x;
  if (i >= arrayLength(&particles)) { return; }
  for (var k = 0u; k < 4u; k++) { particles[i].pos.x += f32(hash(k)) * 1e-3; }
  let m = mat2x2<f32>(1.0, 0.0, 0.0, 1.0);
  let a = array<vec2<f32>, 2>(vec2f(1.0), vec2f(2.0));
}
)";
  gpu::WgslParse p = gpu::reflect_wgsl(src);
  ASSERT_TRUE(p.reflection) << gpu::render_diagnostic(src, p.error);
  EXPECT_EQ(p.reflection->used, (std::vector<uint32_t>{0}));
}

TEST(WgslParse, ErrorsCarryLineColumnAndLength) {
  struct Case {
    const char* src;
    uint32_t line, column, length;
    const char* message;
  } cases[] = {
      {"struct Uniforms {\n  a: f32\n  b: f32\n}\n", 3, 3, 1, "expected '}', found 'b'"},
      {"fn f() {\n  return;\n", 1, 8, 1, "unbalanced '{'"},
      {"let x = 1;\nfoo bar;", 2, 1, 3, "expected global declaration, found 'foo'"},
      {"/* never closed\nstruct A { a: f32 }", 1, 1, 2, "unterminated block comment"},
      {"struct A { a: f32 }\n$", 2, 1, 1, "invalid character found"},
      {"/* one /* two */\nstruct A { a: f32 }", 1, 1, 2, "unterminated block comment"},
      {"struct A { a: f32 }\n/* \xC3( */", 2, 4, 1, "invalid UTF-8"},
      {"struct A { a: f32 } // \xED\xA0\x80", 1, 24, 1, "invalid UTF-8"},
  };
  for (const auto& c : cases) {
    gpu::WgslParse p = gpu::reflect_wgsl(c.src);
    ASSERT_FALSE(p.reflection.has_value()) << c.src;
    EXPECT_EQ(p.error.message, c.message) << c.src;
    EXPECT_EQ(p.error.line, c.line) << c.src;
    EXPECT_EQ(p.error.column, c.column) << c.src;
    EXPECT_EQ(p.error.length, c.length) << c.src;
  }
}

// Text the reader cannot reflect soundly is a diagnostic, never a crash or a wrong layout: types
// nested without end, counts that are no positive constant, sizes beyond 32 bits.
TEST(WgslParse, RefusesWhatItCannotReflect) {
  // The 40000-deep cases exercise the nesting limits rather than the stack. 0x10000000 vec4f is
  // 2^32 bytes, one past 32 bits. Two arrays of 0x0c000000 vec4f each fit alone (0xC0000000) but
  // together reach 0x180000000.
  struct Case {
    const char* name;
    std::string src;
    const char* message;
  } cases[] = {
      {"deeply nested array alias", "alias Deep = " + repeat("array<", 40000) + "f32" + repeat(">", 40000) + ";",
       "type nested too deeply"},
      {"structs that hold each other", "struct Uniforms { b: B }\nstruct B { u: Uniforms }",
       "cyclic dependency found: 'Uniforms' -> 'B' -> 'Uniforms'"},
      {"count in deep parentheses", "struct Uniforms { a: array<f32, " + repeat("(", 40000) + "1" + repeat(")", 40000) + "> }",
       "expression nested too deeply"},
      {"count of endless minus signs", "struct Uniforms { a: array<f32, " + repeat("- ", 40000) + "1> }",
       "expression nested too deeply"},
      {"count in deep calls", "struct Uniforms { a: array<f32, " + repeat("u32(", 100) + "1" + repeat(")", 100) + "> }",
       "expression nested too deeply"},
      {"count naming nothing", "struct Uniforms { a: array<f32, NOWHERE>, b: f32 }", "unresolved value 'NOWHERE'"},
      {"count of a builtin call", "struct Uniforms { a: array<f32, u32(abs(-4.0))> }", "cannot evaluate this constant expression"},
      {"count of a shift", "const N = 1 << 2;\nstruct Uniforms { a: array<f32, N> }", "cannot evaluate this constant expression"},
      {"count of zero", "const N = 0;\nstruct Uniforms { a: array<f32, N> }", "array count must be a positive constant integer"},
      {"count beyond 32 bits", "struct Uniforms { a: array<vec4f, 0x10000000> }", "array is too large"},
      {"struct beyond 32 bits", "struct Uniforms { a: array<vec4f, 0x0c000000>, b: array<vec4f, 0x0c000000> }",
       "struct is too large"},
  };
  for (const Case& c : cases) {
    gpu::WgslParse p = gpu::reflect_wgsl(c.src);
    ASSERT_FALSE(p.reflection.has_value()) << c.name;
    EXPECT_EQ(p.error.message, c.message) << c.name;
  }
}

// Columns, lengths and the carets under them count characters, not bytes.
TEST(WgslText, ColumnsAndCaretsCountCharacters) {
  // In "étè: f32, $" the accented letters take five bytes but three characters, so '$' sits at
  // character 29 and the caret line has 28 spaces. In the tab case the tab at character 18 is
  // copied into the caret line: 17 spaces, the tab, then 8 spaces before the caret at 27.
  struct Case {
    const char* name;
    std::string src;
    uint32_t column, length;
    std::string carets;  // the rendered line under the source line
  } cases[] = {
      {"after a name with accents", "struct Uniforms { \u00E9t\u00E9: f32, $ }", 29, 1, std::string(28, ' ') + "^"},
      {"a span of accented letters", "struct Uniforms { a: Gr\u00F6\u00DFe }", 22, 5, std::string(21, ' ') + "^^^^^"},
      {"a character of three bytes", "struct Uniforms { \u03C0: f32, b\u20AC: f32 }", 28, 1, std::string(27, ' ') + "^"},
      {"a tab kept before the carets", "struct Uniforms {\t\u00E9: f32, $ }", 27, 1, std::string(17, ' ') + "\t" + std::string(8, ' ') + "^"},
  };
  for (const Case& c : cases) {
    gpu::WgslParse p = gpu::reflect_wgsl(c.src);
    ASSERT_FALSE(p.reflection.has_value()) << c.name;
    EXPECT_EQ(p.error.column, c.column) << c.name;
    EXPECT_EQ(p.error.length, c.length) << c.name;
    const std::string rendered = gpu::render_diagnostic(c.src, p.error);
    // The caret line is searched with its gutter prefix and the space that follows the carets, so
    // extra or missing padding fails the match.
    EXPECT_NE(rendered.find("\n  \u2502 " + c.carets + " "), std::string::npos) << c.name << "\n" << rendered;
    EXPECT_NE(rendered.find("wgsl:1:" + std::to_string(c.column) + "\n"), std::string::npos) << c.name;
  }
}

// A `//` comment ends at every WGSL line break, and diagnostics count lines by the same breaks.
TEST(WgslText, CommentsAndLinesEndAtEveryLineBreak) {
  // Every break WGSL treats as a line end, including the two-byte and three-byte Unicode forms; CR
  // LF must count as a single break.
  const std::pair<const char*, std::string> breaks[] = {
      {"LF", "\n"},          {"CR LF", "\r\n"},          {"CR", "\r"},
      {"VT", "\v"},          {"FF", "\f"},               {"U+0085", "\xC2\x85"},
      {"U+2028", "\xE2\x80\xA8"}, {"U+2029", "\xE2\x80\xA9"},
  };
  for (const auto& [name, lb] : breaks) {
    const std::string src = "// the uniforms" + lb + "struct Uniforms { a: f32, // the first" + lb + "b: vec4f }" + lb +
                            "@group(0) @binding(0) var<uniform> uniforms: Uniforms;" + lb +
                            "@fragment fn fs() -> @location(0) vec4f { return uniforms.b; // used" + lb + "}" + lb;
    gpu::WgslReflection r = reflect(src);
    expect_members(r, {{"a", 0, 4}, {"b", 16, 16}}, 32, name);
    EXPECT_EQ(r.used, (std::vector<uint32_t>{0})) << name;

    const std::string bad = "struct A { a: f32 }" + lb + "// note" + lb + "  $";
    gpu::WgslParse p = gpu::reflect_wgsl(bad);
    ASSERT_FALSE(p.reflection.has_value()) << name;
    EXPECT_EQ(p.error.line, 3u) << name;
    EXPECT_EQ(p.error.column, 3u) << name;
    EXPECT_NE(gpu::render_diagnostic(bad, p.error).find("\n3 │   $\n"), std::string::npos) << name;
  }
}

// Names are XID_Start (or '_') then XID_Continue; blankspace includes its Unicode forms; any
// other character is refused, never read as part of a name.
TEST(WgslText, IdentifiersAndBlankspaceFollowUnicode) {
  auto uniforms = [](const std::string& body) { return "struct Uniforms { " + body + " }"; };
  // In the blankspace case the separators are U+0085, U+2028, U+2029, U+200F, VT, FF, tab and CR,
  // so a, b and c become three f32 at 0, 4 and 8, rounded to 16. In the non-ASCII case Δ1 is a
  // vec4f and aligns to 32, and the struct ends at 48.
  const ReflectCase cases[] = {
      {"left-to-right mark before a type", uniforms("a: f32, b:\u200E" "f32, c: vec2f"),
       {{"a", 0, 4}, {"b", 4, 4}, {"c", 8, 8}}, 16},
      {"every Unicode blankspace", uniforms("a:\xC2\x85" "f32,\u2028" "b\u2029:\u200F" "f32\v,\f" "c\t:\r" "f32"),
       {{"a", 0, 4}, {"b", 4, 4}, {"c", 8, 4}}, 16},
      {"names outside ASCII", uniforms("gr\u00F6\u00DF" "e: f32, \u03C0: vec2f, x\u00B7y: f32, _k: f32, \u0394" "1: vec4f"),
       {{"gr\u00F6\u00DF" "e", 0, 4}, {"\u03C0", 8, 8}, {"x\u00B7y", 16, 4}, {"_k", 20, 4}, {"\u0394" "1", 32, 16}}, 48},
      {"a sign is no part of a name", uniforms("a: f32, b\u20AC: f32"), {}, 0, "invalid character found"},
      {"no-break space is no blankspace", uniforms("a: f32, b:\u00A0" "f32"), {}, 0, "invalid character found"},
      {"a combining mark cannot start a name", uniforms("\u0301" "a: f32"), {}, 0, "invalid character found"},
      {"malformed UTF-8", uniforms("a: f32, b\xC3(: f32"), {}, 0, "invalid UTF-8"},
      {"malformed UTF-8 in a comment", uniforms("a: f32, /* \xF4\x90\x80\x80 */ b: f32"), {}, 0, "invalid UTF-8"},
  };
  for (const ReflectCase& c : cases) check(c);
}

// A type name means the module's own declaration first (in any order, even one that shadows a
// predeclared name), then the predeclared types by their exact names; any other name is refused.
TEST(WgslLayout, TypeNamesResolveExactlyAndUserDeclarationsFirst) {
  auto uniforms = [](const std::string& decls, const std::string& body) {
    return decls + "\nstruct Uniforms { " + body + " }\n";
  };
  // The module's declarations win over predeclared names: alias vec3f = vec4f makes a 16 bytes,
  // and alias f32 = vec2<i32> makes array<f32, 2> 16 bytes. In the predeclared case mat3x2f is 24
  // bytes at alignment 8, and mat2x3h is two columns of vec3h, each padded to 8 bytes, so 16.
  const ReflectCase cases[] = {
      {"struct named like a vector", uniforms("struct vec3Padded { v: vec3f, pad: f32 }", "a: vec3Padded, b: f32"),
       {{"a", 0, 16}, {"b", 16, 4}}, 32},
      {"alias named like a vector", uniforms("alias vec4Array = array<vec4f, 2>;", "a: vec4Array, b: f32"),
       {{"a", 0, 32}, {"b", 32, 4}}, 48},
      {"struct named like a matrix", uniforms("struct matExtra { a: f32 }", "m: matExtra, b: f32"),
       {{"m", 0, 4}, {"b", 4, 4}}, 16},
      {"alias shadowing a vector", uniforms("alias vec3f = vec4f;", "a: vec3f, b: f32"), {{"a", 0, 16}, {"b", 16, 4}}, 32},
      {"struct shadowing a matrix, declared later", uniforms("", "a: mat2x2f, b: f32") + "struct mat2x2f { x: f32 }",
       {{"a", 0, 4}, {"b", 4, 4}}, 16},
      {"shadowing reaches template arguments", uniforms("alias f32 = vec2<i32>;", "a: array<f32, 2>, b: u32"),
       {{"a", 0, 16}, {"b", 16, 4}}, 32},
      {"predeclared names", uniforms("enable f16;", "a: vec2h, b: mat3x2f, c: vec3<u32>, d: atomic<u32>, e: mat2x3h"),
       {{"a", 0, 4}, {"b", 8, 24}, {"c", 32, 12}, {"d", 44, 4}, {"e", 48, 16}}, 64},
      {"an unknown name", uniforms("", "a: f32, b: Missing"), {}, 0, "unknown type 'Missing'"},
      {"a vector without its element type", uniforms("", "a: vec3"), {}, 0, "unknown type 'vec3'"},
      {"a vector of five", uniforms("", "a: vec5f"), {}, 0, "unknown type 'vec5f'"},
      {"a matrix name with more behind it", uniforms("", "a: mat4x4fx"), {}, 0, "unknown type 'mat4x4fx'"},
  };
  for (const ReflectCase& c : cases) check(c);
}

// Any number of aliases may name each other in a flat chain, in any declaration order; a cycle of
// aliases or structs is refused.
TEST(WgslLayout, AliasChainsOfAnyLengthAndCycles) {
  // forward declares A0 to A1000 each naming the one before. backward prepends each line, so B1000
  // comes first and B0 = vec2f is declared last.
  std::string forward = "alias A0 = f32;\n", backward;
  for (int i = 1; i <= 1000; ++i) {
    forward += "alias A" + std::to_string(i) + " = A" + std::to_string(i - 1) + ";\n";
    backward = "alias B" + std::to_string(i) + " = B" + std::to_string(i - 1) + ";\n" + backward;
  }
  backward += "alias B0 = vec2f;\n";
  // Through the backward chain b resolves to vec2f, so it aligns to 8 and sits at 8 after the
  // 4-byte a.
  const ReflectCase cases[] = {
      {"65 aliases", forward + "struct Uniforms { a: A65, b: f32 }", {{"a", 0, 4}, {"b", 4, 4}}, 16},
      {"1000 aliases", forward + "struct Uniforms { a: A1000 }", {{"a", 0, 4}}, 16},
      {"1000 aliases declared last first", "struct Uniforms { a: f32, b: B1000 }\n" + backward,
       {{"a", 0, 4}, {"b", 8, 8}}, 16},
      {"Uniforms an alias of a struct", "alias Uniforms = Real;\nstruct Real { a: f32, b: vec3f }",
       {{"a", 0, 4}, {"b", 16, 12}}, 32},
      {"Uniforms through two aliases", "alias Uniforms = Mid;\nalias Mid = Real;\nstruct Real { m: mat4x4f, t: f32 }",
       {{"m", 0, 64}, {"t", 64, 4}}, 80},
      {"Uniforms aliases in a cycle", "alias Uniforms = U2;\nalias U2 = Uniforms;", {}, 0,
       "cyclic dependency found: 'U2' -> 'Uniforms' -> 'U2'"},
      {"alias cycle", "alias A = B;\nalias B = array<A, 2>;\nstruct Uniforms { a: A }", {}, 0,
       "cyclic dependency found: 'A' -> 'B' -> 'A'"},
      {"alias of itself", "alias A = A;\nstruct Uniforms { a: A }", {}, 0, "cyclic dependency found: 'A' -> 'A'"},
      {"struct through an alias", "struct S { a: T }\nalias T = array<S, 2>;\nstruct Uniforms { s: S }", {}, 0,
       "cyclic dependency found: 'S' -> 'T' -> 'S'"},
  };
  for (const ReflectCase& c : cases) check(c);
}

// Constant expressions give the value the GPU compiler computes or a diagnostic: abstract-integer
// overflow, too large literals, division by zero and cycles are refused; constants may be
// declared after their use.
TEST(WgslLayout, ConstantExpressionsGiveTheGpuCompilersValuesOrAreRefused) {
  // The count sets a's size to 4 x count, so each expected size shows the value the expression
  // must give. For example, A = 2 and B = 2 x 2 + 2 = 6 give 24 bytes, rounded to 32.
  auto counted = [](const std::string& decls, const std::string& count) {
    return decls + "\nstruct Uniforms { a: array<f32, " + count + "> }\n";
  };
  // The decimal text of the smallest 64-bit signed value, as the overflow messages print it.
  const std::string least = "-9223372036854775808";
  // Wrapping cases, worked through: 0xffffffffu + 2u wraps to 1, and 1 % 5 = 1, so 4 bytes. 2u -
  // 3u is 0xffffffff, and % 16 gives 15, so 60 bytes. 65536i x 65536i wraps to 0, so the count is
  // 1. Negating the least i32 gives itself; -2147483648 % 7 = -2, plus 7 is 5, so 20 bytes. For
  // @size, the sum wraps to 4, and 4 % 48 = 4.
  const ReflectCase cases[] = {
      {"constants of constants", counted("const A = 2;\nconst B = A * A + A;", "B"), {{"a", 0, 24}}, 32},
      {"a product past 64 bits", counted("", "(0x4000000000000000 * 4) + 4"), {}, 0,
       "'4611686018427387904 * 4' cannot be represented as 'abstract-int'"},
      {"a sum past 64 bits", counted("", "0x7fffffffffffffff + 0x7fffffffffffffff + 6"), {}, 0,
       "'9223372036854775807 + 9223372036854775807' cannot be represented as 'abstract-int'"},
      {"a difference past 64 bits", counted("const M = -0x7fffffffffffffff - 1;", "M - 1 + 0x7fffffffffffffff + 3"), {}, 0,
       "'" + least + " - 1' cannot be represented as 'abstract-int'"},
      {"the least value divided by -1", counted("const M = -0x7fffffffffffffff - 1;", "M / -1"), {}, 0,
       "'" + least + " / -1' cannot be represented as 'abstract-int'"},
      {"the least value modulo -1", counted("const M = -0x7fffffffffffffff - 1;", "4 + M % -1"), {}, 0,
       "'" + least + " % -1' cannot be represented as 'abstract-int'"},
      {"the least value negated", counted("const M = -0x7fffffffffffffff - 1;", "-M"), {}, 0,
       "'-(" + least + ")' cannot be represented as 'abstract-int'"},
      {"a literal past 64 bits", counted("", "99999999999999999999"), {}, 0,
       "'99999999999999999999' cannot be represented as 'abstract-int'"},
      {"a literal past 63 bits", counted("", "0x8000000000000000 - 1"), {}, 0,
       "'0x8000000000000000' cannot be represented as 'abstract-int'"},
      // Calls of scalar and vector constructors, members of constant structs, vector components.
      {"a conversion call", counted("const N = u32(4);", "N"), {{"a", 0, 16}}, 16},
      {"i32 of a u32 reinterprets its bits", counted("", "i32(4294967295u) + 5"), {{"a", 0, 16}}, 16},
      {"a member of a constant struct", counted("struct S { x: u32, y: f32 }\nconst s = S(3u, 1.5);", "s.x"), {{"a", 0, 12}}, 16},
      {"a member of a nested struct, through an alias",
       counted("struct In { n: u32 }\nstruct Out { i: In }\nalias O = Out;\nconst o = O(In(2));", "o.i.n * 3"),
       {{"a", 0, 24}}, 32},
      {"a vector component", counted("const v = vec3u(1, 2, 5);", "v.z"), {{"a", 0, 20}}, 32},
      {"a splat, a swizzle and a typed vector", counted("const v = vec4<u32>(2u).xy;", "v.y + v.x + vec2u(vec2i(3)).g"),
       {{"a", 0, 28}}, 32},
      {"a zero struct", counted("struct S { n: u32, v: vec2u, f: f32 }\nconst s = S();", "s.v.y + s.n + 1"), {{"a", 0, 4}}, 16},
      {"a member the struct lacks", counted("struct S { x: u32 }\nconst s = S(3u);", "s.w"), {}, 0,
       "struct 'S' has no member 'w'"},
      // i32 and u32 wrap modulo 2^32 on + - * and negation, as the GPU compiler computes them.
      {"a u32 sum that wraps", counted("", "(0xffffffffu + 2u) % 5u"), {{"a", 0, 4}}, 16},
      {"a u32 difference below zero", counted("", "(2u - 3u) % 16u"), {{"a", 0, 60}}, 64},
      {"an i32 product that wraps", counted("", "(65536i * 65536i) / 65536i + 1"), {{"a", 0, 4}}, 16},
      {"the least i32 negated", counted("", "(-(-2147483647i - 1i)) % 7i + 7"), {{"a", 0, 20}}, 32},
      {"a typed constant that wraps", counted("const N: i32 = 0x7fffffff;", "(N + 1) % 7 + 7"), {{"a", 0, 20}}, 32},
      {"a wrapped @size", "struct Uniforms { @size((0x7fffffffi + 0x7fffffffi + 6i) % 48i) a: f32, b: f32 }",
       {{"a", 0, 4}, {"b", 4, 4}}, 16},
      {"a wrapped @align", "struct Uniforms { a: f32, @align((0x80000000u + 0x80000010u) % 48u) b: f32 }",
       {{"a", 0, 4}, {"b", 16, 4}}, 32},
      {"the least i32 divided by -1", counted("", "((-2147483647i - 1i) / -1i) % 16i"), {}, 0,
       "'-2147483648 / -1' cannot be represented as 'i32'"},
      {"the least i32 modulo -1", counted("", "((-2147483647i - 1i) % -1i) + 4"), {}, 0,
       "'-2147483648 % -1' cannot be represented as 'i32'"},
      {"a u32 literal past its range", counted("", "4294967296u % 8u"), {}, 0, "'4294967296u' cannot be represented as 'u32'"},
      {"an abstract value too large for u32", counted("", "(4294967296 + 1u) % 8u"), {}, 0,
       "'4294967296' cannot be represented as 'u32'"},
      {"a negative value into u32", counted("", "u32(-1) % 8u"), {}, 0, "'-1' cannot be represented as 'u32'"},
      {"u32 has no negation", counted("", "-(1u) + 5u"), {}, 0, "no operator '-' for 'u32'"},
      {"i32 and u32 mixed", counted("", "1i + 2u"), {}, 0, "no operator '+' for 'i32' and 'u32'"},
      {"division by zero", counted("", "4 / (2 - 2)"), {}, 0, "integer division by zero is invalid"},
      {"remainder by zero", counted("", "4u % 0u + 1u"), {}, 0, "integer division by zero is invalid"},
      {"attributes from constants declared later",
       "struct Uniforms { a: f32, @align(A) b: f32, @size(S) c: f32, d: f32 }\nconst A = 16;\nconst S = A / 2;",
       {{"a", 0, 4}, {"b", 16, 4}, {"c", 20, 4}, {"d", 28, 4}}, 32},
  };
  // In the second binding, 2147483647i + 4i wraps to -2147483645; % 8 gives -5, plus 8 is 3. The
  // first binding, B + 1, is also 3.
  for (const ReflectCase& c : cases) check(c);
  // Group and binding numbers may name constants declared further down too.
  gpu::WgslReflection r = reflect("@group(G) @binding(B + 1) var t: texture_2d<f32>;\nconst G = 0;\nconst B = 2u;\n"
                                  "@group(0) @binding((2147483647i + 4i) % 8i + 8) var wrapped: texture_2d<f32>;\n");
  ASSERT_EQ(r.resources.size(), 2u);
  EXPECT_EQ(r.resources[0].binding, 3u);
  EXPECT_EQ(r.resources[1].binding, 3u);  // 2147483647i + 4i wraps to -2147483645
}

// Each row of the constant table (support/wgsl_constants.h, whose values the GPU tests check
// against the compiler) gives its value as an array count, a @size and a @binding, or its
// diagnostic.
TEST(WgslLayout, ConstantTableRowsAsCountsSizesAndBindings) {
  // For each row the probe's layout follows from the row's value e: a is e vec4f, c follows at
  // 16e, b at 32e, and the struct rounds to 32e + 16. For e = 2 that means a at 0 (32 bytes), c at
  // 32, b at 64, a size of 80 and a last binding of 3.
  for (const test::ConstantRow& row : test::constant_rows()) {
    const std::string src = test::constant_probe(row);
    gpu::WgslParse p = gpu::reflect_wgsl(src);
    if (!row.error.empty()) {
      EXPECT_FALSE(p.reflection.has_value()) << row.name;
      EXPECT_EQ(p.error.message, row.error) << row.name;
      continue;
    }
    if (!p.reflection) {
      ADD_FAILURE() << row.name << "\n" << gpu::render_diagnostic(src, p.error);
      continue;
    }
    // Rows that expect a diagnostic were handled above, so value here is one the probe accepted as
    // a count.
    const uint32_t e = uint32_t(row.value);
    expect_members(*p.reflection, {{"a", 0, 16 * e}, {"c", 16 * e, 16}, {"b", 32 * e, 4}}, 32 * e + 16, row.name);
    EXPECT_EQ(p.reflection->resources.size(), 2u) << row.name;
    EXPECT_EQ(p.reflection->resources.back().binding, e + 1) << row.name;
  }
}

// A local's own initializer still sees the global of the same name: the global is used.
TEST(WgslResources, ALocalIsNotInScopeInItsOwnInitializer) {
  // The head ends inside fs with x declared; each case adds only its own statements, so the
  // expected set comes from them alone.
  expect_uses(R"(
struct Uniforms { a: f32 }
@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(0) @binding(1) var t: texture_2d<f32>;
@group(0) @binding(2) var<storage, read> data: array<vec4f>;
@fragment fn fs() -> @location(0) vec4f {
  var x = 0.0;
  )", {
      {"let of the same name", "let uniforms = uniforms;\n  x += uniforms.a;", {0}},
      {"texture loaded into its own name", "let t = textureLoad(t, vec2i(0), 0);\n  x += t.x;", {1}},
      {"for loop variable", "for (var data = data[0]; data.x < 1.0; data.x += 1.0) { x += data.y; }", {2}},
      {"typed var", "var t: vec4f = textureLoad(t, vec2i(0), 0);\n  x += t.y;", {1}},
      {"const then use", "const data = 2.0;\n  x += data;", {}},
      {"the local after its declaration", "let k = 1.0;\n  let uniforms = k;\n  x += uniforms;", {}},
      {"a nested block's local ends with the block", "{ let data = 1.0; x += data; }\n  x += data[0].x;", {2}},
  });
}

// Texts whose reading used to grow faster than their length, with the answers they must give:
// constants and structs that each name the previous ones several times, tens of thousands of
// functions and entry points.
TEST(WgslScale, LargeTextsGiveTheirAnswers) {
  // Each C_i is p + p - p, so every constant stays 1 and C40 x 3 = 3 gives 48 bytes. A reader that
  // expands each reference anew would do about 3^40 steps.
  std::string consts = "const C0 = 1;\n";
  for (int i = 1; i <= 40; ++i) {
    std::string p = "C" + std::to_string(i - 1);
    consts += "const C" + std::to_string(i) + " = " + p + " + " + p + " - " + p + ";\n";
  }
  // Each S_i holds two S_(i-1), so S_i is 4 x 2^i bytes: S29 is 2^31, and S40 is far beyond 32
  // bits.
  auto structs = [](int count) {
    std::string out = "struct S0 { a: f32 }\n";
    for (int i = 1; i <= count; ++i) {
      std::string p(1, 'S');  // appended: "S" + to_string draws a false -Wrestrict from g++ 12
      p += std::to_string(i - 1);
      out += "struct S" + std::to_string(i) + " { a: " + p + ", b: " + p + " }\n";
    }
    return out;
  };
  const ReflectCase cases[] = {
      {"40 constants naming the previous three times", consts + "struct Uniforms { a: array<vec4f, C40 * 3> }",
       {{"a", 0, 48}}, 48},
      {"29 structs holding the previous twice", structs(29) + "struct Uniforms { s: S29, t: f32 }",
       {{"s", 0, 1u << 31}, {"t", 1u << 31, 4}}, (1u << 31) + 16},
      {"40 of them", structs(40) + "struct Uniforms { s: S40 }", {}, 0, "struct is too large"},
  };
  for (const ReflectCase& c : cases) check(c);

  std::string functions = "struct Uniforms { a: f32 }\n@group(0) @binding(0) var<uniform> uniforms: Uniforms;\n"
                          "@group(0) @binding(1) var<storage, read> data: array<f32>;\n";
  // 40000 empty functions, then 10000 entry points each calling its own g, then a chain in which
  // each g calls the next and the last one reads data. The data binding (1) is reached through
  // this 10000-call chain before last adds uniforms (0), hence the order {1, 0}.
  for (int i = 0; i < 40000; ++i) functions += "fn f" + std::to_string(i) + "() {}\n";
  for (int i = 0; i < 10000; ++i)
    functions += "@compute @workgroup_size(1) fn e" + std::to_string(i) + "() { g" + std::to_string(i) + "(); }\n";
  for (int i = 0; i < 10000; ++i)
    functions += "fn g" + std::to_string(i) + "() { " + (i + 1 < 10000 ? "g" + std::to_string(i + 1) + "();" : "let x = data[0];") + " }\n";
  functions += "@compute @workgroup_size(1) fn last() { let y = data[0] + uniforms.a; }\n";
  gpu::WgslReflection r = reflect(functions);
  EXPECT_EQ(r.entry_points.size(), 10001u);
  EXPECT_EQ(r.used, (std::vector<uint32_t>{1, 0}));
}

TEST(WgslDiagnostic, RendersSeverityCornerNumberedLineAndCarets) {
  std::string src = "struct A { a: f32 }\nfn f() {\n    let x: f32 = 1u;\n}\n";
  gpu::WgslDiagnostic d;
  d.message = "cannot initialize 'let' of type 'f32' with value of type 'u32'";
  d.line = 3;
  d.column = 18;
  d.length = 2;
  d.label = "this value";
  d.notes = {"declared here"};
  EXPECT_EQ(gpu::render_diagnostic(src, d),
            "error: cannot initialize 'let' of type 'f32' with value of type 'u32'\n"
            "  ┌─ wgsl:3:18\n"
            "  │\n"
            "3 │     let x: f32 = 1u;\n"
            "  │                  ^^ this value\n"
            "  │\n"
            "  = note: declared here\n");
  // Line numbers of two digits widen the gutter; a tab before the span is kept so carets line up.
  std::string many(9, '\n');
  many += "\tbad";
  gpu::WgslDiagnostic e;
  e.message = "m";
  e.line = 10;
  e.column = 2;
  e.length = 3;
  EXPECT_EQ(gpu::render_diagnostic(many, e), "error: m\n   ┌─ wgsl:10:2\n   │\n10 │ \tbad\n   │ \t^^^\n   │\n");
}

// A long line is quoted as a window of 120 characters from 40 before the column, "…" marking
// where it was cut, with the carets under their characters; every line of a message or note is
// cut to 400 characters. The line and column stay those of the whole text.
TEST(WgslDiagnostic, QuotesAShortExcerptOfALongLine) {
  struct Case {
    const char* name;
    std::string line;
    uint32_t column, length;
    std::string message;
    std::string shown, marks, message_line;
  } cases[] = {
      {"a line of 120 characters is shown whole", std::string(119, 'a') + "$", 120, 1, "m",
       std::string(119, 'a') + "$", std::string(119, ' ') + "^", "m"},
      {"a long line around its column", std::string(1000, 'a') + " $ " + repeat("\u00E9", 1000), 1002, 3, "m",
       "\u2026" + std::string(39, 'a') + " $ " + repeat("\u00E9", 78) + "\u2026", std::string(41, ' ') + "^^^", "m"},
      {"a long line cut at its end only", "$" + std::string(200, 'b'), 1, 1, "m", "$" + std::string(119, 'b') + "\u2026", "^",
       "m"},
      {"carets stop at the cut", std::string(50, 'a') + std::string(200, 'b'), 51, 200, "m",
       "\u2026" + std::string(40, 'a') + std::string(80, 'b') + "\u2026", std::string(41, ' ') + std::string(80, '^'), "m"},
      {"a long message", "x", 1, 1, std::string(1000, 'm') + "\nshort", "x", "^", std::string(400, 'm') + "\u2026\nshort"},
  };
  for (const Case& c : cases) {
    gpu::WgslDiagnostic d;
    d.message = c.message;
    d.line = 2;
    d.column = c.column;
    d.length = c.length;
    d.notes = {c.message};
    EXPECT_EQ(gpu::render_diagnostic("first\n" + c.line + "\nlast", d),
              "error: " + c.message_line + "\n  ┌─ wgsl:2:" + std::to_string(c.column) + "\n  │\n2 │ " + c.shown + "\n  │ " +
                  c.marks + "\n  │\n  = note: " + c.message_line + "\n")
        << c.name;
  }
}

}  // namespace
