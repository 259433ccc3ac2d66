// Reference-counted ownership of GPU objects: `gpu::Ref<T>` releases its handle when it dies and
// takes another reference when copied; the aliases below name the handles the project keeps.
#pragma once
#include <string_view>
#include <utility>

#include "gpu/webgpu.h"

namespace gpu {

#define KIVRAN_GPU_REFCOUNTED(Type, Name)                     \
  inline void add_ref(Type h) { wgpu##Name##AddRef(h); }      \
  inline void release(Type h) { wgpu##Name##Release(h); }
KIVRAN_GPU_REFCOUNTED(WGPUBuffer, Buffer)
KIVRAN_GPU_REFCOUNTED(WGPUTexture, Texture)
KIVRAN_GPU_REFCOUNTED(WGPUTextureView, TextureView)
KIVRAN_GPU_REFCOUNTED(WGPUSampler, Sampler)
KIVRAN_GPU_REFCOUNTED(WGPUBindGroup, BindGroup)
KIVRAN_GPU_REFCOUNTED(WGPUBindGroupLayout, BindGroupLayout)
KIVRAN_GPU_REFCOUNTED(WGPUPipelineLayout, PipelineLayout)
KIVRAN_GPU_REFCOUNTED(WGPURenderPipeline, RenderPipeline)
KIVRAN_GPU_REFCOUNTED(WGPUComputePipeline, ComputePipeline)
KIVRAN_GPU_REFCOUNTED(WGPUShaderModule, ShaderModule)
KIVRAN_GPU_REFCOUNTED(WGPUCommandEncoder, CommandEncoder)
KIVRAN_GPU_REFCOUNTED(WGPUCommandBuffer, CommandBuffer)
KIVRAN_GPU_REFCOUNTED(WGPURenderPassEncoder, RenderPassEncoder)
KIVRAN_GPU_REFCOUNTED(WGPUComputePassEncoder, ComputePassEncoder)
KIVRAN_GPU_REFCOUNTED(WGPUSurface, Surface)
#undef KIVRAN_GPU_REFCOUNTED

// Owns one reference to a GPU object. Constructing from a raw handle adopts the reference the
// creating call returned; copying adds a reference; destruction or reassignment releases.
template <class T>
struct Ref {
  T raw = nullptr;

  Ref() = default;
  explicit Ref(T adopted) : raw(adopted) {}
  Ref(const Ref& other) : raw(other.raw) {
    if (raw) add_ref(raw);
  }
  Ref(Ref&& other) noexcept : raw(std::exchange(other.raw, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(raw, other.raw);
    return *this;
  }
  ~Ref() {
    if (raw) release(raw);
  }

  T get() const { return raw; }
  explicit operator bool() const { return raw != nullptr; }
  // Gives the reference up without releasing it.
  T leak() { return std::exchange(raw, nullptr); }
};

using Buffer = Ref<WGPUBuffer>;
using Texture = Ref<WGPUTexture>;
using TextureView = Ref<WGPUTextureView>;
using Sampler = Ref<WGPUSampler>;
using BindGroup = Ref<WGPUBindGroup>;
using BindGroupLayout = Ref<WGPUBindGroupLayout>;
using PipelineLayout = Ref<WGPUPipelineLayout>;
using RenderPipeline = Ref<WGPURenderPipeline>;
using ComputePipeline = Ref<WGPUComputePipeline>;
using ShaderModule = Ref<WGPUShaderModule>;
using CommandEncoder = Ref<WGPUCommandEncoder>;
using CommandBuffer = Ref<WGPUCommandBuffer>;
using RenderPassEncoder = Ref<WGPURenderPassEncoder>;
using ComputePassEncoder = Ref<WGPUComputePassEncoder>;
using Surface = Ref<WGPUSurface>;

// A label or other text for the GPU interface (no copy; the text must outlive the call).
inline WGPUStringView sv(std::string_view text) { return WGPUStringView{text.data(), text.size()}; }
// No text at all (an absent label).
inline WGPUStringView no_text() { return WGPUStringView{nullptr, WGPU_STRLEN}; }
// The text of a string view the GPU interface handed back (it may use WGPU_STRLEN for "until NUL").
std::string_view text_of(WGPUStringView view);

}  // namespace gpu
