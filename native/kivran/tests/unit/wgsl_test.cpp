// The WGSL reader: struct layout of `Uniforms`, group-0 resources, use per entry point, parse
// errors and their rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gpu/wgsl.h"

namespace {

gpu::WgslReflection reflect(const std::string& source) {
  gpu::WgslParse p = gpu::reflect_wgsl(source);
  EXPECT_TRUE(p.reflection.has_value()) << gpu::render_diagnostic(source, p.error);
  return p.reflection.value_or(gpu::WgslReflection{});
}

struct LayoutCase {
  const char* name;
  const char* declarations;  // before `struct Uniforms`
  const char* body;          // members of Uniforms
  std::vector<gpu::UniformMember> members;
  uint32_t uniform_size;
};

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
    std::string src = std::string(c.declarations) + "\nstruct Uniforms {" + c.body + "}\nconst LATER = 4u;\nconst TWICE = LATER * 8;\n";
    gpu::WgslReflection r = reflect(src);
    ASSERT_EQ(r.members.size(), c.members.size()) << c.name;
    for (size_t i = 0; i < c.members.size(); ++i) {
      EXPECT_EQ(r.members[i].name, c.members[i].name) << c.name;
      EXPECT_EQ(r.members[i].offset, c.members[i].offset) << c.name << " " << c.members[i].name;
      EXPECT_EQ(r.members[i].size, c.members[i].size) << c.name << " " << c.members[i].name;
    }
    EXPECT_EQ(r.uniform_size, c.uniform_size) << c.name;
  }
}

TEST(WgslLayout, NoUniformsStructOrANonStructNameGivesNothing) {
  for (const char* src : {"struct Other { a: f32 }", "alias Uniforms = vec4f;\nstruct Later { a: f32 }",
                          "alias Uniforms = f32; struct Uniforms { a: f32 }"}) {
    gpu::WgslReflection r = reflect(src);
    EXPECT_TRUE(r.members.empty()) << src;
    EXPECT_EQ(r.uniform_size, 0u) << src;
  }
}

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
  for (const auto& res : r.resources) got.emplace_back(res.name, res.binding);
  std::vector<std::pair<std::string, uint32_t>> want = {
      {"uniforms", 0}, {"tFluid", 3}, {"fluidSampler", 1}, {"particles", 2}, {"unused", 5}};
  EXPECT_EQ(got, want);  // the group-1 variable is not listed
  // vs uses particles; fs uses uniforms directly and tFluid + fluidSampler through two calls.
  EXPECT_EQ(r.used, (std::vector<uint32_t>{2, 0, 3, 1}));
  ASSERT_EQ(r.entry_points.size(), 2u);
  EXPECT_EQ(r.entry_points[0].name, "vs");
  EXPECT_EQ(r.entry_points[1].stage, "fragment");
}

// A for loop's variable is scoped to the loop: a global of the same name used after (or before)
// the loop is still a use, one used only inside the loop is not.
TEST(WgslResources, ForLoopVariablesStayInTheLoop) {
  struct Case {
    const char* name;
    const char* body;
    std::vector<uint32_t> used;
  } cases[] = {
      {"global used after the loop", "for (var tex = 0; tex < 4; tex++) { x += f32(tex); }\n  x += textureLoad(tex, vec2i(0), 0).x;", {0, 1}},
      {"global used before the loop", "x += textureLoad(tex, vec2i(0), 0).x;\n  for (var tex = 0; tex < 4; tex++) { x += 1.0; }", {0, 1}},
      {"only the loop's own", "for (var tex = 0; tex < 4; tex++) { x += f32(tex); }", {1}},
      {"nested loops and blocks", "for (var i = 0; i < 2; i++) { for (var tex = 0; tex < 2; tex++) { if (x > 0.0) { x += 1.0; } } }\n"
                                  "  x += textureLoad(tex, vec2i(0), 0).x;", {0, 1}},
      {"a let in the body", "for (var i = 0; i < 2; i++) { let tex = 1.0; x += tex; }\n  x += textureLoad(tex, vec2i(0), 0).x;", {0, 1}},
  };
  for (const Case& c : cases) {
    const std::string src = std::string(R"(
struct Uniforms { t: f32 }
@group(0) @binding(0) var tex: texture_2d<f32>;
@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@fragment fn fs() -> @location(0) vec4f {
  var x = uniforms.t;
  )") + c.body + "\n  return vec4f(x);\n}\n";
    gpu::WgslReflection r = reflect(src);
    std::vector<uint32_t> used = r.used;
    std::sort(used.begin(), used.end());
    EXPECT_EQ(used, c.used) << c.name;
  }
}

TEST(WgslResources, MemberNamesAndUnreachableFunctionsDoNotCount) {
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

TEST(WgslParse, AcceptsTheSyntaxOurShadersUse) {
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
  auto repeat = [](const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  std::string aliases;
  for (int i = 1; i <= 100; ++i) aliases += "alias A" + std::to_string(i) + " = A" + std::to_string(i - 1) + ";\n";
  struct Case {
    const char* name;
    std::string src;
    const char* message;
  } cases[] = {
      {"deeply nested array alias", "alias Deep = " + repeat("array<", 40000) + "f32" + repeat(">", 40000) + ";",
       "type nested too deeply"},
      {"long alias chain", "alias A0 = f32;\n" + aliases + "struct Uniforms { a: A100 }", "type nested too deeply"},
      {"structs that hold each other", "struct Uniforms { b: B }\nstruct B { u: Uniforms }", "type nested too deeply"},
      {"count in deep parentheses", "struct Uniforms { a: array<f32, " + repeat("(", 40000) + "1" + repeat(")", 40000) + "> }",
       "array count must be a positive constant integer"},
      {"count of endless minus signs", "struct Uniforms { a: array<f32, " + repeat("-", 40000) + "1> }",
       "array count must be a positive constant integer"},
      {"count naming nothing", "struct Uniforms { a: array<f32, NOWHERE>, b: f32 }", "array count must be a positive constant integer"},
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

}  // namespace
