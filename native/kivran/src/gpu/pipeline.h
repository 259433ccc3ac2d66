// Render pipelines from compiled shaders with the project's three vertex layouts, four blend
// modes and four depth modes; shader files loaded as shared programs; the full-screen draw.
#pragma once
#include <memory>
#include <string_view>

#include "gpu/handle.h"
#include "gpu/shader.h"

namespace gpu {

// Vertex layout of slot 0 (per vertex): Triangle = float32x3 @0 (loc 0) + float32x2 @12 (loc 1),
// stride 20; Quad = float32x2 @0 (loc 0), stride 8; Overlay = float32x2 @0, float32x2 @8,
// float32x4 @16 (locs 0-2), stride 32.
enum class Geometry { Triangle = 0, Quad = 1, Overlay = 2 };
enum class Blend { None = 0, Additive = 1, Alpha = 2, Premultiplied = 3 };
// Depth attachment depth24plus except None: Always (no write), Less (no write), LessWrite.
enum class DepthMode { None = 0, Always = 1, Less = 2, LessWrite = 3 };

struct Program {
  RenderPipeline pipeline;
  Shader shader;
};
using SharedProgram = std::shared_ptr<const Program>;

// Entry points "vs" and "fs", layout derived from the shader, label = the shader's label.
RenderPipeline create_render_pipeline(const ShaderInfo& shader, Geometry geometry, WGPUTextureFormat format, Blend blend,
                                      DepthMode depth);
// A full-screen program from a shader file: Triangle geometry, no depth.
SharedProgram load_pipeline(std::string_view path, WGPUTextureFormat format, Blend blend);
// Sets pipeline, bind group 0 and the context's triangle buffer, then draws 3 vertices.
void draw_fullscreen(WGPURenderPassEncoder pass, WGPURenderPipeline pipeline, WGPUBindGroup bind_group);

}  // namespace gpu
