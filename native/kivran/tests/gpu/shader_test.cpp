// Compiling shaders on the real GPU: reflection, the two fatal diagnostics, bind groups by name.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "gpu/pipeline.h"
#include "gpu/resources.h"
#include "gpu/uniforms.h"
#include "gpu_support.h"
#include "support/wgsl_constants.h"
#include "util/resource.h"

namespace {

// Under WGSL's uniform layout tint, a vec3f, is aligned to 16 bytes, so it lands at offset 16
// after gain, and the struct rounds up to 32. Only the fragment stage reads uniforms; tex and samp
// are declared but no entry point uses them.
const char* kTwoBindings = R"(
struct Uniforms { gain: f32, tint: vec3f }
@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(0) @binding(1) var tex: texture_2d<f32>;
@group(0) @binding(2) var samp: sampler;
@vertex fn vs(@location(0) p: vec3f, @location(1) uv: vec2f) -> @builtin(position) vec4f { return vec4f(p, 1.0); }
@fragment fn fs() -> @location(0) vec4f { return vec4f(uniforms.tint * uniforms.gain, 1.0); }
)";

// Reflection lists every declared resource, three here, but marks only binding 0 as used; the 16
// and 32 are the layout worked out at kTwoBindings.
TEST(CompileShader, ReflectionOfAValidShader) {
  test::context();
  gpu::Shader s = gpu::compile_shader("two-bindings", kTwoBindings);
  EXPECT_EQ(s->label, "two-bindings");
  ASSERT_EQ(s->members.size(), 2u);
  EXPECT_EQ(s->members[1].offset, 16u);
  EXPECT_EQ(s->uniform_size, 32u);
  ASSERT_EQ(s->resources.size(), 3u);
  EXPECT_EQ(s->used, (std::vector<uint32_t>{0}));  // tex and samp are declared but unused
  EXPECT_TRUE(s->module);
}

// Whether the GPU compiler accepts `source`, asked directly, without the reader.
bool compiler_accepts(const std::string& source) {
  // Creates the module inside a validation error scope, so a bad source is reported to this scope
  // rather than to the device's uncaptured-error handler, and no diagnostic is printed.
  const gpu::Gpu& context = test::context();
  WGPUShaderSourceWGSL wgsl{};
  wgsl.chain.sType = WGPUSType_ShaderSourceWGSL;
  wgsl.code = gpu::sv(source);
  WGPUShaderModuleDescriptor descriptor{};
  descriptor.nextInChain = &wgsl.chain;
  wgpuDevicePushErrorScope(context.device, WGPUErrorFilter_Validation);
  gpu::ShaderModule module(wgpuDeviceCreateShaderModule(context.device, &descriptor));
  struct Answer {
    bool done = false, failed = false;
  } answer;
  // With AllowProcessEvents the callback fires only while events are processed, which is why
  // wait_for spins on answer.done; answer lives on this stack frame and must outlive that wait.
  WGPUPopErrorScopeCallbackInfo pop{};
  pop.mode = WGPUCallbackMode_AllowProcessEvents;
  pop.callback = [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView, void* user, void*) {
    auto* a = static_cast<Answer*>(user);
    // A failed pop counts as a refusal as much as a reported error does, so a lost device also
    // reads as not accepted.
    a->failed = status != WGPUPopErrorScopeStatus_Success || type != WGPUErrorType_NoError;
    a->done = true;
  };
  pop.userdata1 = &answer;
  wgpuDevicePopErrorScope(context.device, pop);
  gpu::wait_for(context.instance, answer.done);
  return !answer.failed;
}

// The rows of the constant table against the compiler: each probe the reader accepts is bound
// by the reader's reflection (a uniform buffer of the reflected size with b at its reflected
// offset, `out` at its reflected binding) and writes back the row's value and b; where the reader
// refuses a value as the compiler must, the compiler refuses the probe too.
TEST(CompileShader, ConstantTableRowsAreTheCompilersValues) {
  test::context();
  for (const test::ConstantRow& row : test::constant_rows()) {
    const std::string src = test::constant_probe(row);
    // Rows with an error are values the reader refuses; only those flagged compiler_refuses are
    // checked against the compiler, and the rest are skipped without running a probe.
    if (!row.error.empty()) {
      if (row.compiler_refuses) {
        EXPECT_FALSE(compiler_accepts(src)) << row.name;
      }
      continue;
    }
    // A probe the compiler refuses cannot be run, so the row fails here and the loop moves on to
    // the next row.
    if (!compiler_accepts(src)) {
      ADD_FAILURE() << row.name << ": the compiler refuses the probe";
      continue;
    }
    gpu::Shader s = gpu::compile_shader(row.name, src);
    gpu::ComputePipeline pipe = gpu::create_compute_pipeline(*s, "probe", row.name);
    gpu::BindGroupLayout layout = gpu::bind_group_layout(pipe.get());
    // The buffer takes the reflected size; offsets are in bytes, so b's float index is offset / 4,
    // and at() fails loudly if the reflected offset lies past the buffer.
    gpu::Buffer uniforms = gpu::create_buffer("probe-uniforms", s->uniform_size, WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
    std::vector<float> values(s->uniform_size / 4, 0.0f);
    values.at(s->member("b")->offset / 4) = 7.0f;
    gpu::write_buffer(uniforms.get(), 0, values.data(), values.size() * 4);
    // Sixteen bytes of storage; only the first two u32 words are checked, the row's value and then
    // b.
    gpu::Buffer out = gpu::create_buffer("probe-out", 16, WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc);
    // Capture covers bind-group creation, dispatch and read-back, so any "[gpu]" line from these
    // steps is tied to this row.
    testing::internal::CaptureStderr();
    gpu::BindGroup group = gpu::create_bind_group(
        *s, layout.get(), {gpu::Binding::of("uniforms", uniforms.get()), gpu::Binding::of("out", out.get())}, row.name);
    gpu::CommandEncoder encoder = gpu::create_encoder();
    gpu::dispatch(encoder.get(), pipe.get(), group.get(), 1);
    gpu::submit(encoder);
    const std::vector<uint8_t> bytes = test::read_buffer(out.get(), 16);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("[gpu]"), std::string::npos) << row.name << ": " << err;
    uint32_t got[2] = {};
    // If the read-back is not the full 16 bytes, got stays zero and both expectations below fail
    // under the row's name.
    if (bytes.size() == 16) std::memcpy(got, bytes.data(), sizeof got);
    EXPECT_EQ(got[0], uint32_t(row.value)) << row.name;
    EXPECT_EQ(got[1], 7u) << row.name << ": b is not where the reader placed it";
  }
}

TEST(CompileShaderDeath, ParseAndValidationErrorsAreRendered) {
  // The threadsafe style re-runs the test binary for each child, so each child opens its own GPU
  // context with test::context rather than inheriting the parent's.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A missing comma between members is a parse error; the pattern is a regex, hence the escaped
  // caret.
  EXPECT_EXIT(
      {
        test::context();
        gpu::compile_shader("post/broken.wgsl", "struct Uniforms {\n  a: f32\n  b: f32\n}\n");
      },
      testing::ExitedWithCode(1),
      "Couldn't compile 'post/broken.wgsl':\nerror: expected '}', found 'b'\n  ┌─ wgsl:3:3\n  │\n3 │   b: f32\n"
      "  │   \\^ expected '}'");
  // Assigning a u32 literal to an f32 is a validation error; column 7 is the x after two spaces
  // and "let ", and the + around the caret lets the underline be any length.
  EXPECT_EXIT(
      {
        test::context();
        gpu::compile_shader("kivran/bad.wgsl",
                            "@compute @workgroup_size(64)\nfn simulate() {\n  let x: f32 = 1u;\n}\n");
      },
      testing::ExitedWithCode(1),
      "Couldn't validate 'kivran/bad.wgsl':\nerror: .*'f32'.*'u32'.*\n  ┌─ wgsl:3:7\n  │\n3 │   let x: f32 = 1u;\n"
      "  │ +\\^+");
  // The validator's place counts characters too: after "été" the caret stays under the name.
  EXPECT_EXIT(
      {
        test::context();
        gpu::compile_shader("kivran/accents.wgsl",
                            "@compute @workgroup_size(64)\nfn simulate() {\n  let \u00E9t\u00E9 = 1; let x: f32 = 1u;\n}\n");
      },
      testing::ExitedWithCode(1),
      "\n  ┌─ wgsl:3:20\n  │\n3 │   let \u00E9t\u00E9 = 1; let x: f32 = 1u;\n  │                    \\^\n");
  // The validator's diagnostic of a long line quotes 120 characters of it.
  EXPECT_EXIT(
      {
        test::context();
        gpu::compile_shader("kivran/long.wgsl", "@compute @workgroup_size(64)\nfn simulate() {\n  let x: f32 = 1u;" +
                                                    std::string(100000, ' ') + "// end\n}\n");
      },
      testing::ExitedWithCode(1), "\n  ┌─ wgsl:3:7\n  │\n3 │   let x: f32 = 1u; {102}\u2026\n  │ +\\^+\n");
}

// next_bind_entry returns false for bindings the shader declares but never uses and fills the
// entry only for used ones, here binding 0 with the whole buffer.
TEST(BindGroup, UnusedBindingsAreLeftOut) {
  test::context();
  gpu::Shader s = gpu::compile_shader("two-bindings", kTwoBindings);
  gpu::RenderPipeline p = gpu::create_render_pipeline(*s, gpu::Geometry::Triangle, WGPUTextureFormat_RGBA8Unorm,
                                                      gpu::Blend::None, gpu::DepthMode::None);
  gpu::Buffer u = gpu::create_buffer("u", 32, WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
  gpu::Texture t = gpu::create_texture("t", 4, 4, WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_TextureBinding);
  gpu::TextureView v = gpu::create_view(t.get());
  gpu::Sampler sm = gpu::create_sampler("s");
  std::vector<gpu::Binding> bindings = {gpu::Binding::of("tex", v.get()), gpu::Binding::of("samp", sm.get()),
                                        gpu::Binding::of("uniforms", u.get())};
  WGPUBindGroupEntry e{};
  EXPECT_FALSE(gpu::next_bind_entry(*s, bindings[0], e));
  EXPECT_FALSE(gpu::next_bind_entry(*s, bindings[1], e));
  ASSERT_TRUE(gpu::next_bind_entry(*s, bindings[2], e));
  EXPECT_EQ(e.binding, 0u);
  EXPECT_EQ(e.buffer, u.get());
  EXPECT_EQ(e.size, WGPU_WHOLE_SIZE);
  // The derived layout has only binding 0; had the unused entries been passed, Dawn would report it.
  gpu::BindGroupLayout layout = gpu::bind_group_layout(p.get());
  testing::internal::CaptureStderr();
  gpu::BindGroup group = gpu::create_bind_group(*s, layout.get(), bindings, "two-bindings");
  // Polling lets any pending error callback print before stderr is collected.
  gpu::poll();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(group);
  EXPECT_EQ(err.find("[gpu]"), std::string::npos) << err;
}

// The name lookup runs before the used check, so a misspelling is fatal even though a null buffer
// is passed and the binding would otherwise be dropped.
TEST(BindGroupDeath, AMisspelledNameIsFatalEvenBeforeTheUseCheck) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        test::context();
        gpu::Shader s = gpu::compile_shader("post/final.wgsl", kTwoBindings);
        WGPUBindGroupEntry e{};
        gpu::next_bind_entry(*s, gpu::Binding::of("unifroms", WGPUBuffer(nullptr)), e);
      },
      testing::ExitedWithCode(1), "No binding named 'unifroms' in 'post/final.wgsl'");
}

// The shader compiles, but the pipeline wants an fs entry point it lacks; the program is still
// returned, and the GPU's error arrives as a "[gpu] " line after the poll.
TEST(LoadPipeline, MissingEntryPointIsReportedByTheGpu) {
  test::context();
  test::TempShaders shaders;
  shaders.file("no-fs.wgsl", "@vertex fn vs(@location(0) p: vec3f) -> @builtin(position) vec4f { return vec4f(p, 1.0); }\n");
  testing::internal::CaptureStderr();
  gpu::SharedProgram program = gpu::load_pipeline("no-fs.wgsl", WGPUTextureFormat_RGBA8Unorm, gpu::Blend::None);
  gpu::poll();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(program->shader->label, "no-fs.wgsl");
  EXPECT_NE(err.find("[gpu] "), std::string::npos) << err;
  EXPECT_NE(err.find("fs"), std::string::npos) << err;
}

// The shared include of the shader folder validates and its helpers give values in range.
TEST(SharedInclude, CommonHelpersValidateAndStayInRange) {
  test::context();
  test::TempShaders shaders;
  // The probe sits in probe/, so its include reaches the copied common.wgsl through "../".
  std::filesystem::copy_file(::resource("shaders") / "common.wgsl", shaders.dir.path / "common.wgsl");
  // Only the first seven slots carry a helper's value; in slot 7 every term but ss(p.x − 1.0) is
  // multiplied by zero, so those helpers are referenced and must validate without changing the
  // result.
  shaders.file("probe/probe.wgsl", R"(#include "../common.wgsl"
@group(0) @binding(0) var<storage, read_write> out: array<f32>;
@compute @workgroup_size(64) fn simulate(@builtin(global_invocation_id) id: vec3u) {
  let p = vec3f(f32(id.x) * 0.37, f32(id.x) * 0.11, 3.0);
  let c = curl2(p.xy);
  var v = array<f32, 8>(hash11(p.x), hash12(p.xy), hash13(p), noise2(p.xy), noise3v(p), fbm2(p.xy, 4),
                        fbm3v(p, 3), ss(p.x - 1.0) + approach(2.0, 0.1) * 0.0 + hash22(p.xy).x * 0.0
                        + hash33(p).y * 0.0 + hash_unit(id.x) * 0.0 + c.x * 0.0 + remap(0.5, 0.0, 1.0, 0.0, 0.0)
                        + rotate2(texture_uv(p.xy), GOLDEN_ANGLE).x * 0.0 + LUMA_WEIGHTS.x * 0.0);
  for (var k = 0u; k < 8u; k++) { out[id.x * 8u + k] = v[k]; }
}
)");
  gpu::Shader s = gpu::load_and_compile("probe/probe.wgsl");
  gpu::ComputePipeline pipe = gpu::create_compute_pipeline(*s, "simulate", "probe");
  gpu::BindGroupLayout layout = gpu::bind_group_layout(pipe.get());
  // One workgroup of 64 invocations writing 8 floats each: 64 × 8 × 4 = 2048 bytes.
  gpu::Buffer out = gpu::create_buffer("probe-out", 64 * 8 * 4, WGPUBufferUsage_Storage | WGPUBufferUsage_CopySrc);
  gpu::BindGroup group = gpu::create_bind_group(*s, layout.get(), {gpu::Binding::of("out", out.get())}, "probe");
  gpu::CommandEncoder encoder = gpu::create_encoder();
  gpu::dispatch(encoder.get(), pipe.get(), group.get(), 1);
  gpu::submit(encoder);
  const std::vector<uint8_t> bytes = test::read_buffer(out.get(), 64 * 8 * 4);
  ASSERT_EQ(bytes.size(), size_t(64 * 8 * 4));
  std::vector<float> v(64 * 8);
  std::memcpy(v.data(), bytes.data(), bytes.size());
  double spread = 0;
  // Every helper value must lie in [0, 1]; slot 3 holds noise2, and spread sums each invocation's
  // distance from invocation 0's noise2.
  for (int i = 0; i < 64 * 8; ++i) {
    EXPECT_GE(v[i], 0.0f) << i;
    EXPECT_LE(v[i], 1.0f) << i;
    if (i % 8 == 3) spread += std::abs(v[i] - v[3]);
  }
  EXPECT_GT(spread, 1.0);  // the noise varies across invocations
}

}  // namespace
