// The overlay's GPU side: its embedded shader, pipeline, sampler, logo texture with mipmaps,
// the atlas texture, the growing vertex buffer and the one render pass.
#include <algorithm>
#include <cmath>

#include "gpu/gpu.h"
#include "gpu/pipeline.h"
#include "gpu/resources.h"
#include "ui/fonts.h"
#include "ui/logo.h"
#include "ui/overlay.h"
#include "util/png.h"
#include "util/resource.h"

namespace ui {

// Solid shapes, atlas glyphs and the logo in one pipeline, told apart by u; premultiplied out.
const std::string_view kOverlayShader = R"(
struct Uniforms {
  resolution: vec2f,
}

@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(0) @binding(1) var overlaySampler: sampler;
@group(0) @binding(2) var tAtlas: texture_2d<f32>;
@group(0) @binding(3) var tLogo: texture_2d<f32>;

struct Vertex {
  @location(0) position: vec2f,
  @location(1) uv: vec2f,
  @location(2) color: vec4f,
}

struct VertexOutput {
  @builtin(position) clip: vec4f,
  @location(0) uv: vec2f,
  @location(1) color: vec4f,
}

@vertex
fn vs(input: Vertex) -> VertexOutput {
  var out: VertexOutput;
  let p = input.position / uniforms.resolution * 2.0 - 1.0;
  out.clip = vec4f(p.x, -p.y, 0.0, 1.0);
  out.uv = input.uv;
  out.color = input.color;
  return out;
}

@fragment
fn fs(input: VertexOutput) -> @location(0) vec4f {
  let coverage = textureSampleLevel(tAtlas, overlaySampler, input.uv, 0.0).r;
  let logo = textureSample(tLogo, overlaySampler, input.uv - vec2f(2.0, 0.0));
  var color = vec4f(input.color.rgb, input.color.a * coverage);
  if (input.uv.x < -0.5) {
    color = input.color;
  } else if (input.uv.x >= 2.0) {
    color = input.color * logo;
  }
  return vec4f(color.rgb * color.a, color.a);
}
)";

namespace {

// Linear filtering between mip levels smooths the minified logo. The shader reads the atlas at
// level 0 explicitly, so the mip settings affect only the logo.
gpu::Sampler overlay_sampler() {
  WGPUSamplerDescriptor d{};
  d.label = gpu::sv("overlay");
  d.addressModeU = d.addressModeV = d.addressModeW = WGPUAddressMode_ClampToEdge;
  d.magFilter = d.minFilter = WGPUFilterMode_Linear;
  d.mipmapFilter = WGPUMipmapFilterMode_Linear;
  d.lodMinClamp = 0.0f;
  d.lodMaxClamp = 32.0f;
  d.compare = WGPUCompareFunction_Undefined;
  d.maxAnisotropy = 1;
  return gpu::Sampler(wgpuDeviceCreateSampler(gpu::gpu().device, &d));
}

// CopyDst lets write_level fill each mip level; `levels` must match the count that gets written.
gpu::Texture logo_texture(uint32_t width, uint32_t height, uint32_t levels) {
  WGPUTextureDescriptor d{};
  d.label = gpu::sv("overlay-logo");
  d.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst;
  d.dimension = WGPUTextureDimension_2D;
  d.size = WGPUExtent3D{width, height, 1};
  d.format = WGPUTextureFormat_RGBA8Unorm;
  d.mipLevelCount = levels;
  d.sampleCount = 1;
  return gpu::Texture(wgpuDeviceCreateTexture(gpu::gpu().device, &d));
}

// Rows are tightly packed at 4 bytes per texel. A queue write to a texture has no 256-byte row
// alignment rule.
void write_level(WGPUTexture texture, uint32_t level, const RgbaImage& image) {
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = texture;
  destination.mipLevel = level;
  destination.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout layout{};
  layout.bytesPerRow = 4 * image.width;
  layout.rowsPerImage = image.height;
  WGPUExtent3D extent{image.width, image.height, 1};
  wgpuQueueWriteTexture(gpu::gpu().queue, &destination, image.pixels.data(), image.pixels.size(), &layout, &extent);
}

}  // namespace

// The atlas is laid out on the CPU, uploaded into a single-channel texture that the shader reads
// as coverage, then stripped of its pixels.
GlyphAtlas build_atlas(std::span<const Font> fonts, double scale) {
  GlyphAtlas atlas = layout_atlas(fonts, scale);
  atlas.texture = gpu::create_texture("overlay-atlas", atlas.side, atlas.side, WGPUTextureFormat_R8Unorm,
                                      WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  gpu::write_texture(atlas.texture.get(), atlas.pixels.data(), atlas.pixels.size(), atlas.side, atlas.side,
                     atlas.side);
  atlas.view = gpu::create_view(atlas.texture.get());
  atlas.pixels = {};  // the texture holds the image now
  return atlas;
}

// The order matters. The pipeline and the uniforms need the shader. set_logo runs before any bind
// group exists, so it skips rebinding. The final rebind creates the group once the atlas view is
// also present.
Overlay Overlay::create(WGPUTextureFormat format) {
  Overlay overlay;
  overlay.fonts = load_fonts();
  overlay.shader = gpu::compile_shader("overlay", kOverlayShader);
  overlay.pipeline = gpu::create_render_pipeline(*overlay.shader, gpu::Geometry::Overlay, format,
                                                 gpu::Blend::Premultiplied, gpu::DepthMode::None);
  overlay.sampler = overlay_sampler();
  overlay.uniforms = gpu::UniformBuffer::create(overlay.shader, "overlay");

  // An unreadable file gives no image, so the transparent 1 x 1 fallback is used.
  overlay.set_logo(load_png(resource("olvaten.png")));

  overlay.atlas = build_atlas(overlay.fonts, 1.0);
  overlay.rebind();
  return overlay;
}

void Overlay::set_logo(const std::optional<RgbaImage>& image) {
  // A logo that is unreadable or larger than the GPU's textures draws as nothing, silently.
  std::vector<RgbaImage> levels = logo_levels(image, gpu::gpu().limits.maxTextureDimension2D);
  // logo_levels always returns at least one level, so levels[0] is present.
  logo = logo_texture(levels[0].width, levels[0].height, static_cast<uint32_t>(levels.size()));
  for (uint32_t i = 0; i < levels.size(); i++) write_level(logo.get(), i, levels[i]);
  logo_width = levels[0].width;
  logo_height = levels[0].height;
  logo_view = gpu::create_view(logo.get());
  // A bind group made earlier still refers to the old logo view, so it is rebuilt with the new
  // one.
  if (bind_group) rebind();
}

void Overlay::rebind() {
  // Layout of group 0 comes from the pipeline. The binding names must match the shader's variable
  // names.
  gpu::BindGroupLayout layout = gpu::bind_group_layout(pipeline.get(), 0);
  bind_group = gpu::create_bind_group(*shader, layout.get(),
                                      {gpu::Binding::of("uniforms", uniforms.buffer.get()),
                                       gpu::Binding::of("overlaySampler", sampler.get()),
                                       gpu::Binding::of("tAtlas", atlas.view.get()),
                                       gpu::Binding::of("tLogo", logo_view.get())},
                                      "overlay");
}

void Overlay::begin_frame(double frame_width, double frame_height, double frame_scale) {
  // The comparison is against the frame scale clamped to kMaxAtlasScale, so small scale jitter
  // below 0.01 never rebuilds the atlas.
  if (std::abs(std::min(frame_scale, kMaxAtlasScale) - atlas.scale) > 0.01) {
    atlas = build_atlas(fonts, frame_scale);
    rebind();
  }
  scale = frame_scale;
  width = frame_width;
  height = frame_height;
  // Each frame starts empty; everything drawn after begin_frame belongs to this frame.
  vertices.clear();
}

void Overlay::render(WGPUCommandEncoder encoder, WGPUTextureView target) {
  if (vertices.empty()) return;
  const uint32_t n = static_cast<uint32_t>(vertices.size());
  // The buffer grows to twice the count it needs and never shrinks, so slow growth does not
  // reallocate every frame. 600 vertices give a capacity of 1200.
  if (!vertex_buffer || capacity < n) {
    capacity = 2 * n;
    vertex_buffer = gpu::create_buffer("overlay-vertices", uint64_t{capacity} * sizeof(Vertex),
                                       WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
  }
  upload.clear();
  // Eight floats per vertex, in Vertex's field order, make the 32-byte stride the pipeline reads.
  for (const Vertex& v : vertices)
    upload.insert(upload.end(), {v.position[0], v.position[1], v.uv[0], v.uv[1], v.color[0], v.color[1],
                                 v.color[2], v.color[3]});
  gpu::write_buffer(vertex_buffer.get(), 0, upload.data(), upload.size() * sizeof(float));

  // The resolution is in physical pixels, like the vertex positions; the shader divides by it to
  // reach clip space and flips y.
  const float resolution[2] = {static_cast<float>(width * scale), static_cast<float>(height * scale)};
  uniforms.write("resolution", resolution, sizeof(resolution));
  uniforms.upload();

  // No clear value is given, so the pass draws over the target's existing contents with
  // premultiplied blending.
  gpu::RenderPassEncoder pass = gpu::begin_render_pass(encoder, gpu::ColorTarget{target, std::nullopt});
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, bind_group.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, vertex_buffer.get(), 0, uint64_t{n} * sizeof(Vertex));
  // One non-indexed draw covers the whole frame: six vertices per quad, in submission order.
  wgpuRenderPassEncoderDraw(pass.get(), n, 1, 0, 0);
  wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace ui
