// Render pipelines by geometry, blend and depth mode; shader-file programs; full-screen draws.
#include "gpu/pipeline.h"

#include "gpu/gpu.h"

namespace gpu {

// Builds a pipeline from one vertex buffer layout chosen by `geometry`, an optional blend state,
// an optional depth24plus depth state and one color target in `format`; the returned
// RenderPipeline adopts the device call's reference.
RenderPipeline create_render_pipeline(const ShaderInfo& shader, Geometry geometry, WGPUTextureFormat format, Blend blend,
                                      DepthMode depth) {
  const Gpu& context = gpu();
  // Three entries cover the largest layout (Overlay); entries past attributeCount stay zeroed and
  // are not read.
  WGPUVertexAttribute attributes[3]{};
  WGPUVertexBufferLayout layout{};
  layout.stepMode = WGPUVertexStepMode_Vertex;
  layout.attributes = attributes;
  // Each attribute's shader location equals its index, so attribute i is read at @location(i).
  auto attribute = [&](size_t i, WGPUVertexFormat f, uint64_t offset) {
    attributes[i].format = f;
    attributes[i].offset = offset;
    attributes[i].shaderLocation = uint32_t(i);
  };
  switch (geometry) {
    case Geometry::Triangle:
      // 20 bytes: a float32x3 position (12 bytes), then a float32x2 at offset 12, matching the
      // context's (x, y, z, u, v) triangle buffer.
      layout.arrayStride = 20;
      attribute(0, WGPUVertexFormat_Float32x3, 0);
      attribute(1, WGPUVertexFormat_Float32x2, 12);
      layout.attributeCount = 2;
      break;
    case Geometry::Quad:
      layout.arrayStride = 8;
      attribute(0, WGPUVertexFormat_Float32x2, 0);
      layout.attributeCount = 1;
      break;
    case Geometry::Overlay:
      // 32 bytes: float2 at 0, float2 at 8, float4 at 16 (16 + 16 = 32).
      layout.arrayStride = 32;
      attribute(0, WGPUVertexFormat_Float32x2, 0);
      attribute(1, WGPUVertexFormat_Float32x2, 8);
      attribute(2, WGPUVertexFormat_Float32x4, 16);
      layout.attributeCount = 3;
      break;
  }

  WGPUBlendState blend_state{};
  auto component = [](WGPUBlendFactor src, WGPUBlendFactor dst) {
    return WGPUBlendComponent{WGPUBlendOperation_Add, src, dst};
  };
  switch (blend) {
    case Blend::None: break;
    case Blend::Additive:
      // Adds source to destination in every channel: destination 0.5 plus source 0.25 gives 0.75.
      blend_state.color = component(WGPUBlendFactor_One, WGPUBlendFactor_One);
      blend_state.alpha = component(WGPUBlendFactor_One, WGPUBlendFactor_One);
      break;
    case Blend::Alpha:
      // Straight alpha: color = src * a + dst * (1 - a); a source of 1.0 with alpha 0.25 over 0.0
      // gives 0.25.
      blend_state.color = component(WGPUBlendFactor_SrcAlpha, WGPUBlendFactor_OneMinusSrcAlpha);
      blend_state.alpha = component(WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha);
      break;
    case Blend::Premultiplied:
      // The source color already carries its alpha, so it is added with factor One.
      blend_state.color = component(WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha);
      blend_state.alpha = component(WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha);
      break;
  }
  WGPUColorTargetState target{};
  target.format = format;
  // Blend::None passes no blend state, so the zeroed blend_state is unused; otherwise the pointer
  // stays valid until the create call below.
  target.blend = blend == Blend::None ? nullptr : &blend_state;
  target.writeMask = WGPUColorWriteMask_All;

  WGPUFragmentState fragment{};
  fragment.module = shader.module.get();
  fragment.entryPoint = sv("fs");
  fragment.targetCount = 1;
  fragment.targets = &target;

  WGPUDepthStencilState depth_state{};
  depth_state.format = WGPUTextureFormat_Depth24Plus;
  // Only LessWrite writes depth; Always and Less only test against it.
  depth_state.depthWriteEnabled = depth == DepthMode::LessWrite ? WGPUOptionalBool_True : WGPUOptionalBool_False;
  depth_state.depthCompare = depth == DepthMode::Always ? WGPUCompareFunction_Always : WGPUCompareFunction_Less;
  // Both stencil faces always pass and keep, so the stencil never changes anything.
  depth_state.stencilFront = {WGPUCompareFunction_Always, WGPUStencilOperation_Keep, WGPUStencilOperation_Keep,
                              WGPUStencilOperation_Keep};
  depth_state.stencilBack = depth_state.stencilFront;
  depth_state.stencilReadMask = 0xFFFFFFFF;
  depth_state.stencilWriteMask = 0xFFFFFFFF;

  WGPURenderPipelineDescriptor descriptor{};
  // sv does not copy, so the shader's label must live until the create call returns.
  descriptor.label = sv(shader.label);
  // With a derived layout, bind group layouts must be fetched from the pipeline
  // (bind_group_layout), as Pass::bind does.
  descriptor.layout = nullptr;  // derived from the shader
  descriptor.vertex.module = shader.module.get();
  descriptor.vertex.entryPoint = sv("vs");
  descriptor.vertex.bufferCount = 1;
  descriptor.vertex.buffers = &layout;
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.stripIndexFormat = WGPUIndexFormat_Undefined;
  descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  // Under WebGPU rules, a pipeline with no depth state must be used in passes that have no depth
  // attachment.
  descriptor.depthStencil = depth == DepthMode::None ? nullptr : &depth_state;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = 0xFFFFFFFF;
  descriptor.fragment = &fragment;
  return RenderPipeline(wgpuDeviceCreateRenderPipeline(context.device, &descriptor));
}

SharedProgram load_pipeline(std::string_view path, WGPUTextureFormat format, Blend blend) {
  Shader shader = compile_shader(path, load_shader(path));
  auto program = std::make_shared<Program>();
  // Built from `*shader` before the move below empties `shader`.
  program->pipeline = create_render_pipeline(*shader, Geometry::Triangle, format, blend, DepthMode::None);
  program->shader = std::move(shader);
  return program;
}

void draw_fullscreen(WGPURenderPassEncoder pass, WGPURenderPipeline pipeline, WGPUBindGroup bind_group) {
  const Gpu& context = gpu();
  wgpuRenderPassEncoderSetPipeline(pass, pipeline);
  wgpuRenderPassEncoderSetBindGroup(pass, 0, bind_group, 0, nullptr);
  // The triangle's three vertices cover clip space, so one 3-vertex, 1-instance draw fills the
  // target.
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, context.triangle.get(), 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
}

}  // namespace gpu
