// The project's own declarations of the part of the WebGPU C interface it calls, matching the
// Dawn build in third_party/ (x86-64); every structure's size is checked below.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// Flag sets are combined with bitwise OR. The 64-bit width gives every flag field 8-byte
// alignment, which puts padding in front of it, as with the usage field of
// WGPUTextureViewDescriptor. It starts at 56 instead of right after the aspect field at 48.
typedef uint64_t WGPUFlags;
// Zero is false and any nonzero value is true. It takes four bytes, so a trailing WGPUBool is
// often followed by padding: WGPUBufferDescriptor ends its mappedAtCreation field at 44 and is
// rounded up to 48.
typedef uint32_t WGPUBool;

// Each handle is a pointer to an incomplete struct, so passing one kind where another is expected
// fails to compile. The objects are reference counted: a create or get call hands back one
// reference, which is dropped with the matching Release function below, and AddRef takes an extra
// one.
typedef struct WGPUAdapterImpl* WGPUAdapter;
typedef struct WGPUBindGroupImpl* WGPUBindGroup;
typedef struct WGPUBindGroupLayoutImpl* WGPUBindGroupLayout;
typedef struct WGPUBufferImpl* WGPUBuffer;
typedef struct WGPUCommandBufferImpl* WGPUCommandBuffer;
typedef struct WGPUCommandEncoderImpl* WGPUCommandEncoder;
typedef struct WGPUComputePassEncoderImpl* WGPUComputePassEncoder;
typedef struct WGPUComputePipelineImpl* WGPUComputePipeline;
typedef struct WGPUDeviceImpl* WGPUDevice;
typedef struct WGPUInstanceImpl* WGPUInstance;
typedef struct WGPUPipelineLayoutImpl* WGPUPipelineLayout;
typedef struct WGPUQuerySetImpl* WGPUQuerySet;
typedef struct WGPUQueueImpl* WGPUQueue;
typedef struct WGPURenderPassEncoderImpl* WGPURenderPassEncoder;
typedef struct WGPURenderPipelineImpl* WGPURenderPipeline;
typedef struct WGPUSamplerImpl* WGPUSampler;
typedef struct WGPUShaderModuleImpl* WGPUShaderModule;
typedef struct WGPUSurfaceImpl* WGPUSurface;
typedef struct WGPUTextureImpl* WGPUTexture;
typedef struct WGPUTextureViewImpl* WGPUTextureView;

// All UINT32_MAX sentinels mean "not given". For a view's mip or layer count, that is everything
// from the base level or layer onward. For a copy stride, the stride is not used. For a colour
// attachment's depth slice, it marks a view that is not 3D.
#define WGPU_ARRAY_LAYER_COUNT_UNDEFINED UINT32_MAX
#define WGPU_COPY_STRIDE_UNDEFINED UINT32_MAX
#define WGPU_DEPTH_SLICE_UNDEFINED UINT32_MAX
#define WGPU_LIMIT_U32_UNDEFINED UINT32_MAX
// Requested limits left at these values keep the adapter's default for that limit, so a WGPULimits
// only needs the fields that must differ.
#define WGPU_LIMIT_U64_UNDEFINED UINT64_MAX
#define WGPU_MIP_LEVEL_COUNT_UNDEFINED UINT32_MAX
// As a WGPUStringView length, this means the data is null-terminated and its length is found by
// scanning for the terminator.
#define WGPU_STRLEN SIZE_MAX
// This is the size_t form for the mapping calls, whose sizes are size_t. WGPU_WHOLE_SIZE below is
// the uint64_t form for buffer bindings and vertex buffers.
#define WGPU_WHOLE_MAP_SIZE SIZE_MAX
// A binding or vertex buffer given this size covers the buffer from its offset to its end.
#define WGPU_WHOLE_SIZE UINT64_MAX

// Every enum ends in a Force32 value of 0x7FFFFFFF, which makes the enum four bytes wide. The size
// checks at the end of this header depend on that width. Some enums, like this one, have no zero
// value, so a zero-filled field holds none of the named values.
typedef enum WGPUAdapterType {
  WGPUAdapterType_DiscreteGPU = 1, WGPUAdapterType_IntegratedGPU = 2, WGPUAdapterType_CPU = 3,
  WGPUAdapterType_Unknown = 4, WGPUAdapterType_Force32 = 0x7FFFFFFF
} WGPUAdapterType;
// Where a descriptor enum has Undefined as zero, a zero-filled descriptor leaves the field
// Undefined and the library fills in its own default.
typedef enum WGPUAddressMode {
  WGPUAddressMode_Undefined = 0, WGPUAddressMode_ClampToEdge = 1, WGPUAddressMode_Repeat = 2,
  WGPUAddressMode_MirrorRepeat = 3, WGPUAddressMode_Force32 = 0x7FFFFFFF
} WGPUAddressMode;
typedef enum WGPUBackendType {
  WGPUBackendType_Undefined = 0, WGPUBackendType_Null = 1, WGPUBackendType_WebGPU = 2,
  WGPUBackendType_D3D11 = 3, WGPUBackendType_D3D12 = 4, WGPUBackendType_Metal = 5,
  WGPUBackendType_Vulkan = 6, WGPUBackendType_OpenGL = 7, WGPUBackendType_OpenGLES = 8,
  WGPUBackendType_Force32 = 0x7FFFFFFF
} WGPUBackendType;
typedef enum WGPUBlendFactor {
  WGPUBlendFactor_Undefined = 0, WGPUBlendFactor_Zero = 1, WGPUBlendFactor_One = 2,
  WGPUBlendFactor_Src = 3, WGPUBlendFactor_OneMinusSrc = 4, WGPUBlendFactor_SrcAlpha = 5,
  WGPUBlendFactor_OneMinusSrcAlpha = 6, WGPUBlendFactor_Dst = 7, WGPUBlendFactor_OneMinusDst = 8,
  WGPUBlendFactor_DstAlpha = 9, WGPUBlendFactor_OneMinusDstAlpha = 10,
  WGPUBlendFactor_SrcAlphaSaturated = 11, WGPUBlendFactor_Constant = 12,
  WGPUBlendFactor_OneMinusConstant = 13, WGPUBlendFactor_Force32 = 0x7FFFFFFF
} WGPUBlendFactor;
typedef enum WGPUBlendOperation {
  WGPUBlendOperation_Undefined = 0, WGPUBlendOperation_Add = 1, WGPUBlendOperation_Subtract = 2,
  WGPUBlendOperation_ReverseSubtract = 3, WGPUBlendOperation_Min = 4, WGPUBlendOperation_Max = 5,
  WGPUBlendOperation_Force32 = 0x7FFFFFFF
} WGPUBlendOperation;
// BindingNotUsed is zero, not Undefined. A zero-filled WGPUBindGroupLayoutEntry therefore marks
// this binding kind as unused, and only the sub-layout whose type is set takes part.
typedef enum WGPUBufferBindingType {
  WGPUBufferBindingType_BindingNotUsed = 0, WGPUBufferBindingType_Undefined = 1,
  WGPUBufferBindingType_Uniform = 2, WGPUBufferBindingType_Storage = 3,
  WGPUBufferBindingType_ReadOnlyStorage = 4, WGPUBufferBindingType_Force32 = 0x7FFFFFFF
} WGPUBufferBindingType;
// The mode decides when a future's callback may run. AllowProcessEvents callbacks run inside
// wgpuInstanceProcessEvents on the calling thread. AllowSpontaneous callbacks may run at any
// point, on any thread, so their userdata must tolerate that.
typedef enum WGPUCallbackMode {
  WGPUCallbackMode_WaitAnyOnly = 1, WGPUCallbackMode_AllowProcessEvents = 2,
  WGPUCallbackMode_AllowSpontaneous = 3, WGPUCallbackMode_Force32 = 0x7FFFFFFF
} WGPUCallbackMode;
typedef enum WGPUCompareFunction {
  WGPUCompareFunction_Undefined = 0, WGPUCompareFunction_Never = 1, WGPUCompareFunction_Less = 2,
  WGPUCompareFunction_Equal = 3, WGPUCompareFunction_LessEqual = 4, WGPUCompareFunction_Greater = 5,
  WGPUCompareFunction_NotEqual = 6, WGPUCompareFunction_GreaterEqual = 7,
  WGPUCompareFunction_Always = 8, WGPUCompareFunction_Force32 = 0x7FFFFFFF
} WGPUCompareFunction;
typedef enum WGPUCompilationInfoRequestStatus {
  WGPUCompilationInfoRequestStatus_Success = 1, WGPUCompilationInfoRequestStatus_CallbackCancelled = 2,
  WGPUCompilationInfoRequestStatus_Force32 = 0x7FFFFFFF
} WGPUCompilationInfoRequestStatus;
typedef enum WGPUCompilationMessageType {
  WGPUCompilationMessageType_Error = 1, WGPUCompilationMessageType_Warning = 2,
  WGPUCompilationMessageType_Info = 3, WGPUCompilationMessageType_Force32 = 0x7FFFFFFF
} WGPUCompilationMessageType;
typedef enum WGPUCompositeAlphaMode {
  WGPUCompositeAlphaMode_Auto = 0, WGPUCompositeAlphaMode_Opaque = 1,
  WGPUCompositeAlphaMode_Premultiplied = 2, WGPUCompositeAlphaMode_Unpremultiplied = 3,
  WGPUCompositeAlphaMode_Inherit = 4, WGPUCompositeAlphaMode_Force32 = 0x7FFFFFFF
} WGPUCompositeAlphaMode;
typedef enum WGPUCullMode {
  WGPUCullMode_Undefined = 0, WGPUCullMode_None = 1, WGPUCullMode_Front = 2, WGPUCullMode_Back = 3,
  WGPUCullMode_Force32 = 0x7FFFFFFF
} WGPUCullMode;
typedef enum WGPUDeviceLostReason {
  WGPUDeviceLostReason_Unknown = 1, WGPUDeviceLostReason_Destroyed = 2,
  WGPUDeviceLostReason_CallbackCancelled = 3, WGPUDeviceLostReason_FailedCreation = 4,
  WGPUDeviceLostReason_Force32 = 0x7FFFFFFF
} WGPUDeviceLostReason;
typedef enum WGPUErrorFilter {
  WGPUErrorFilter_Validation = 1, WGPUErrorFilter_OutOfMemory = 2, WGPUErrorFilter_Internal = 3,
  WGPUErrorFilter_Force32 = 0x7FFFFFFF
} WGPUErrorFilter;
typedef enum WGPUErrorType {
  WGPUErrorType_NoError = 1, WGPUErrorType_Validation = 2, WGPUErrorType_OutOfMemory = 3,
  WGPUErrorType_Internal = 4, WGPUErrorType_Unknown = 5, WGPUErrorType_Force32 = 0x7FFFFFFF
} WGPUErrorType;
// Compatibility asks for an adapter that runs on more restricted backends. That mode brings the
// per-stage limits of WGPUCompatibilityModeLimits.
typedef enum WGPUFeatureLevel {
  WGPUFeatureLevel_Undefined = 0, WGPUFeatureLevel_Compatibility = 1, WGPUFeatureLevel_Core = 2,
  WGPUFeatureLevel_Force32 = 0x7FFFFFFF
} WGPUFeatureLevel;
// Only the four-byte width is fixed here. WGPUDeviceDescriptor refers to this type through a count
// and a pointer.
typedef enum WGPUFeatureName { WGPUFeatureName_Force32 = 0x7FFFFFFF } WGPUFeatureName;
typedef enum WGPUFilterMode {
  WGPUFilterMode_Undefined = 0, WGPUFilterMode_Nearest = 1, WGPUFilterMode_Linear = 2,
  WGPUFilterMode_Force32 = 0x7FFFFFFF
} WGPUFilterMode;
typedef enum WGPUFrontFace {
  WGPUFrontFace_Undefined = 0, WGPUFrontFace_CCW = 1, WGPUFrontFace_CW = 2,
  WGPUFrontFace_Force32 = 0x7FFFFFFF
} WGPUFrontFace;
typedef enum WGPUIndexFormat {
  WGPUIndexFormat_Undefined = 0, WGPUIndexFormat_Uint16 = 1, WGPUIndexFormat_Uint32 = 2,
  WGPUIndexFormat_Force32 = 0x7FFFFFFF
} WGPUIndexFormat;
typedef enum WGPULoadOp {
  WGPULoadOp_Undefined = 0, WGPULoadOp_Load = 1, WGPULoadOp_Clear = 2, WGPULoadOp_Force32 = 0x7FFFFFFF
} WGPULoadOp;
typedef enum WGPUMapAsyncStatus {
  WGPUMapAsyncStatus_Success = 1, WGPUMapAsyncStatus_CallbackCancelled = 2,
  WGPUMapAsyncStatus_Error = 3, WGPUMapAsyncStatus_Aborted = 4, WGPUMapAsyncStatus_Force32 = 0x7FFFFFFF
} WGPUMapAsyncStatus;
typedef enum WGPUMipmapFilterMode {
  WGPUMipmapFilterMode_Undefined = 0, WGPUMipmapFilterMode_Nearest = 1,
  WGPUMipmapFilterMode_Linear = 2, WGPUMipmapFilterMode_Force32 = 0x7FFFFFFF
} WGPUMipmapFilterMode;
// False is zero, so a zero-filled depthWriteEnabled turns depth writes off rather than leaving the
// choice Undefined.
typedef enum WGPUOptionalBool {
  WGPUOptionalBool_False = 0, WGPUOptionalBool_True = 1, WGPUOptionalBool_Undefined = 2,
  WGPUOptionalBool_Force32 = 0x7FFFFFFF
} WGPUOptionalBool;
typedef enum WGPUPopErrorScopeStatus {
  WGPUPopErrorScopeStatus_Success = 1, WGPUPopErrorScopeStatus_CallbackCancelled = 2,
  WGPUPopErrorScopeStatus_Error = 3, WGPUPopErrorScopeStatus_Force32 = 0x7FFFFFFF
} WGPUPopErrorScopeStatus;
typedef enum WGPUPowerPreference {
  WGPUPowerPreference_Undefined = 0, WGPUPowerPreference_LowPower = 1,
  WGPUPowerPreference_HighPerformance = 2, WGPUPowerPreference_Force32 = 0x7FFFFFFF
} WGPUPowerPreference;
typedef enum WGPUPresentMode {
  WGPUPresentMode_Undefined = 0, WGPUPresentMode_Fifo = 1, WGPUPresentMode_FifoRelaxed = 2,
  WGPUPresentMode_Immediate = 3, WGPUPresentMode_Mailbox = 4, WGPUPresentMode_Force32 = 0x7FFFFFFF
} WGPUPresentMode;
typedef enum WGPUPrimitiveTopology {
  WGPUPrimitiveTopology_Undefined = 0, WGPUPrimitiveTopology_PointList = 1,
  WGPUPrimitiveTopology_LineList = 2, WGPUPrimitiveTopology_LineStrip = 3,
  WGPUPrimitiveTopology_TriangleList = 4, WGPUPrimitiveTopology_TriangleStrip = 5,
  WGPUPrimitiveTopology_Force32 = 0x7FFFFFFF
} WGPUPrimitiveTopology;
typedef enum WGPUQueueWorkDoneStatus {
  WGPUQueueWorkDoneStatus_Success = 1, WGPUQueueWorkDoneStatus_CallbackCancelled = 2,
  WGPUQueueWorkDoneStatus_Error = 3, WGPUQueueWorkDoneStatus_Force32 = 0x7FFFFFFF
} WGPUQueueWorkDoneStatus;
typedef enum WGPURequestAdapterStatus {
  WGPURequestAdapterStatus_Success = 1, WGPURequestAdapterStatus_CallbackCancelled = 2,
  WGPURequestAdapterStatus_Unavailable = 3, WGPURequestAdapterStatus_Error = 4,
  WGPURequestAdapterStatus_Force32 = 0x7FFFFFFF
} WGPURequestAdapterStatus;
typedef enum WGPURequestDeviceStatus {
  WGPURequestDeviceStatus_Success = 1, WGPURequestDeviceStatus_CallbackCancelled = 2,
  WGPURequestDeviceStatus_Error = 3, WGPURequestDeviceStatus_Force32 = 0x7FFFFFFF
} WGPURequestDeviceStatus;
// Chained-structure types; the values are the ones this Dawn build checks.
typedef enum WGPUSType {
  // Each value belongs to the chained struct of the same name: a struct's chain.sType must hold
  // its own value for the library to recognise what nextInChain points at.
  WGPUSType_ShaderSourceWGSL = 0x00000002,
  WGPUSType_SurfaceSourceWindowsHWND = 0x00000005,
  WGPUSType_SurfaceSourceXlibWindow = 0x00000006,
  WGPUSType_SurfaceSourceWaylandSurface = 0x00000007,
  WGPUSType_CompatibilityModeLimits = 0x00020000,
  WGPUSType_DawnTogglesDescriptor = 0x0005000A,
  WGPUSType_RequestAdapterOptionsGetGLProc = 0x0005000D,
  WGPUSType_Force32 = 0x7FFFFFFF
} WGPUSType;
// The same BindingNotUsed-at-zero rule as for buffer bindings applies. Filtering samplers may only
// be paired with filterable sample types.
typedef enum WGPUSamplerBindingType {
  WGPUSamplerBindingType_BindingNotUsed = 0, WGPUSamplerBindingType_Undefined = 1,
  WGPUSamplerBindingType_Filtering = 2, WGPUSamplerBindingType_NonFiltering = 3,
  WGPUSamplerBindingType_Comparison = 4, WGPUSamplerBindingType_Force32 = 0x7FFFFFFF
} WGPUSamplerBindingType;
// Synchronous getters such as wgpuAdapterGetLimits return this instead of reporting through a
// callback.
typedef enum WGPUStatus { WGPUStatus_Success = 1, WGPUStatus_Error = 2, WGPUStatus_Force32 = 0x7FFFFFFF } WGPUStatus;
typedef enum WGPUStencilOperation {
  // Only Keep is named. A depth-stencil state that sets stencil operations must use Keep, or
  // Undefined for the library default.
  WGPUStencilOperation_Undefined = 0, WGPUStencilOperation_Keep = 1, WGPUStencilOperation_Force32 = 0x7FFFFFFF
} WGPUStencilOperation;
typedef enum WGPUStorageTextureAccess {
  WGPUStorageTextureAccess_BindingNotUsed = 0, WGPUStorageTextureAccess_Undefined = 1,
  WGPUStorageTextureAccess_WriteOnly = 2, WGPUStorageTextureAccess_ReadOnly = 3,
  WGPUStorageTextureAccess_ReadWrite = 4, WGPUStorageTextureAccess_Force32 = 0x7FFFFFFF
} WGPUStorageTextureAccess;
typedef enum WGPUStoreOp {
  WGPUStoreOp_Undefined = 0, WGPUStoreOp_Store = 1, WGPUStoreOp_Discard = 2, WGPUStoreOp_Force32 = 0x7FFFFFFF
} WGPUStoreOp;
// The two Success values both come with a usable texture. Suboptimal still presents, but signals
// that the surface wants reconfiguring. Timeout, Outdated and Lost come without a texture to draw
// into.
typedef enum WGPUSurfaceGetCurrentTextureStatus {
  WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal = 1, WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal = 2,
  WGPUSurfaceGetCurrentTextureStatus_Timeout = 3, WGPUSurfaceGetCurrentTextureStatus_Outdated = 4,
  WGPUSurfaceGetCurrentTextureStatus_Lost = 5, WGPUSurfaceGetCurrentTextureStatus_Error = 6,
  WGPUSurfaceGetCurrentTextureStatus_Force32 = 0x7FFFFFFF
} WGPUSurfaceGetCurrentTextureStatus;
typedef enum WGPUTextureAspect {
  WGPUTextureAspect_Undefined = 0, WGPUTextureAspect_All = 1, WGPUTextureAspect_StencilOnly = 2,
  WGPUTextureAspect_DepthOnly = 3, WGPUTextureAspect_Force32 = 0x7FFFFFFF
} WGPUTextureAspect;
typedef enum WGPUTextureDimension {
  WGPUTextureDimension_Undefined = 0, WGPUTextureDimension_1D = 1, WGPUTextureDimension_2D = 2,
  WGPUTextureDimension_3D = 3, WGPUTextureDimension_Force32 = 0x7FFFFFFF
} WGPUTextureDimension;
// Only the formats the project uses or reports are named.
typedef enum WGPUTextureFormat {
  WGPUTextureFormat_Undefined = 0x00, WGPUTextureFormat_R8Unorm = 0x01, WGPUTextureFormat_R16Float = 0x07,
  WGPUTextureFormat_RG8Unorm = 0x08, WGPUTextureFormat_R32Float = 0x0C, WGPUTextureFormat_RG16Float = 0x11,
  WGPUTextureFormat_RGBA8Unorm = 0x12, WGPUTextureFormat_RGBA8UnormSrgb = 0x13,
  WGPUTextureFormat_BGRA8Unorm = 0x17, WGPUTextureFormat_BGRA8UnormSrgb = 0x18,
  WGPUTextureFormat_RGB10A2Unorm = 0x1A, WGPUTextureFormat_RG32Float = 0x1D,
  WGPUTextureFormat_RGBA16Float = 0x22, WGPUTextureFormat_RGBA32Float = 0x23,
  WGPUTextureFormat_Depth16Unorm = 0x27, WGPUTextureFormat_Depth24Plus = 0x28,
  WGPUTextureFormat_Depth24PlusStencil8 = 0x29, WGPUTextureFormat_Depth32Float = 0x2A,
  WGPUTextureFormat_Force32 = 0x7FFFFFFF
} WGPUTextureFormat;
typedef enum WGPUTextureSampleType {
  WGPUTextureSampleType_BindingNotUsed = 0, WGPUTextureSampleType_Undefined = 1,
  WGPUTextureSampleType_Float = 2, WGPUTextureSampleType_UnfilterableFloat = 3,
  WGPUTextureSampleType_Depth = 4, WGPUTextureSampleType_Sint = 5, WGPUTextureSampleType_Uint = 6,
  WGPUTextureSampleType_Force32 = 0x7FFFFFFF
} WGPUTextureSampleType;
typedef enum WGPUTextureViewDimension {
  WGPUTextureViewDimension_Undefined = 0, WGPUTextureViewDimension_1D = 1,
  WGPUTextureViewDimension_2D = 2, WGPUTextureViewDimension_2DArray = 3,
  WGPUTextureViewDimension_Cube = 4, WGPUTextureViewDimension_CubeArray = 5,
  WGPUTextureViewDimension_3D = 6, WGPUTextureViewDimension_Force32 = 0x7FFFFFFF
} WGPUTextureViewDimension;
typedef enum WGPUVertexFormat {
  // The formats take 4, 8, 12 and 16 bytes. A vertex holding a Float32x2 position and then a
  // Float32x4 colour has arrayStride 24, with the colour at offset 8.
  WGPUVertexFormat_Float32 = 0x1C, WGPUVertexFormat_Float32x2 = 0x1D, WGPUVertexFormat_Float32x3 = 0x1E,
  WGPUVertexFormat_Float32x4 = 0x1F, WGPUVertexFormat_Uint32 = 0x20, WGPUVertexFormat_Force32 = 0x7FFFFFFF
} WGPUVertexFormat;
typedef enum WGPUVertexStepMode {
  WGPUVertexStepMode_Undefined = 0, WGPUVertexStepMode_Vertex = 1, WGPUVertexStepMode_Instance = 2,
  WGPUVertexStepMode_Force32 = 0x7FFFFFFF
} WGPUVertexStepMode;
typedef enum WGPUWaitStatus {
  WGPUWaitStatus_Success = 1, WGPUWaitStatus_TimedOut = 2, WGPUWaitStatus_Error = 3,
  WGPUWaitStatus_Force32 = 0x7FFFFFFF
} WGPUWaitStatus;

// A uniform buffer written from the processor is Uniform | CopyDst = 0x40 | 0x8 = 0x48. MapRead
// may be combined only with CopyDst, so reading data back needs a separate staging buffer.
typedef WGPUFlags WGPUBufferUsage;
static const WGPUBufferUsage WGPUBufferUsage_None = 0x0;
static const WGPUBufferUsage WGPUBufferUsage_MapRead = 0x1;
static const WGPUBufferUsage WGPUBufferUsage_MapWrite = 0x2;
static const WGPUBufferUsage WGPUBufferUsage_CopySrc = 0x4;
static const WGPUBufferUsage WGPUBufferUsage_CopyDst = 0x8;
static const WGPUBufferUsage WGPUBufferUsage_Index = 0x10;
static const WGPUBufferUsage WGPUBufferUsage_Vertex = 0x20;
static const WGPUBufferUsage WGPUBufferUsage_Uniform = 0x40;
static const WGPUBufferUsage WGPUBufferUsage_Storage = 0x80;
static const WGPUBufferUsage WGPUBufferUsage_Indirect = 0x100;
typedef WGPUFlags WGPUColorWriteMask;
// The mask has one bit per channel, so All = 0xF writes red, green, blue and alpha. A zero mask
// leaves the target unchanged.
static const WGPUColorWriteMask WGPUColorWriteMask_All = 0xF;
typedef WGPUFlags WGPUMapMode;
// This mode must match the usage the buffer was created with: Read needs MapRead and Write needs
// MapWrite.
static const WGPUMapMode WGPUMapMode_Read = 0x1;
static const WGPUMapMode WGPUMapMode_Write = 0x2;
// A binding seen by both drawing stages gets Vertex | Fragment = 0x3. Compute bindings use 0x4 on
// their own.
typedef WGPUFlags WGPUShaderStage;
static const WGPUShaderStage WGPUShaderStage_None = 0x0;
static const WGPUShaderStage WGPUShaderStage_Vertex = 0x1;
static const WGPUShaderStage WGPUShaderStage_Fragment = 0x2;
static const WGPUShaderStage WGPUShaderStage_Compute = 0x4;
// An offscreen target that is later sampled needs RenderAttachment | TextureBinding = 0x10 | 0x4 =
// 0x14.
typedef WGPUFlags WGPUTextureUsage;
static const WGPUTextureUsage WGPUTextureUsage_None = 0x0;
static const WGPUTextureUsage WGPUTextureUsage_CopySrc = 0x1;
static const WGPUTextureUsage WGPUTextureUsage_CopyDst = 0x2;
static const WGPUTextureUsage WGPUTextureUsage_TextureBinding = 0x4;
static const WGPUTextureUsage WGPUTextureUsage_StorageBinding = 0x8;
static const WGPUTextureUsage WGPUTextureUsage_RenderAttachment = 0x10;

// Strings are pointer plus length and need not be null-terminated unless length is WGPU_STRLEN. A
// null pointer with length zero is the empty string. Strings handed to callbacks are valid only
// during the call.
struct WGPUStringView {
  const char* data;
  size_t length;
};
// Extension structs are linked through next. Each one carries this header as its first member, so
// a pointer to the extension can be stored in a descriptor's nextInChain. sType then tells the
// library which struct it points at.
struct WGPUChainedStruct {
  WGPUChainedStruct* next;
  WGPUSType sType;
};
// The id identifies one pending asynchronous request, such as an adapter, device or mapping
// request. Its callback fires according to the mode in the request's callback info.
struct WGPUFuture {
  uint64_t id;
};
// The type is declared ahead of its members so the compilation callback can take a pointer to it.
// Its fields are defined further down.
struct WGPUCompilationInfo;

// The two userdata pointers come back unchanged from the callback info. The message view is valid
// only while the callback runs.
typedef void (*WGPUBufferMapCallback)(WGPUMapAsyncStatus status, WGPUStringView message, void* userdata1, void* userdata2);
typedef void (*WGPUCompilationInfoCallback)(WGPUCompilationInfoRequestStatus status, const WGPUCompilationInfo* info,
                                            void* userdata1, void* userdata2);
// The device arrives through a pointer to its handle, not as a handle by value.
typedef void (*WGPUDeviceLostCallback)(const WGPUDevice* device, WGPUDeviceLostReason reason, WGPUStringView message,
                                       void* userdata1, void* userdata2);
typedef void (*WGPUPopErrorScopeCallback)(WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                                          void* userdata1, void* userdata2);
typedef void (*WGPUQueueWorkDoneCallback)(WGPUQueueWorkDoneStatus status, WGPUStringView message, void* userdata1,
                                          void* userdata2);
// On Success, the adapter passed in is a reference the receiver owns and must eventually release
// with wgpuAdapterRelease. On any other status there is no adapter to keep.
typedef void (*WGPURequestAdapterCallback)(WGPURequestAdapterStatus status, WGPUAdapter adapter, WGPUStringView message,
                                           void* userdata1, void* userdata2);
typedef void (*WGPURequestDeviceCallback)(WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message,
                                          void* userdata1, void* userdata2);
// These errors were not captured by any open error scope. Validation errors caught by
// wgpuDevicePushErrorScope go to the scope's pop callback instead.
typedef void (*WGPUUncapturedErrorCallback)(const WGPUDevice* device, WGPUErrorType type, WGPUStringView message,
                                            void* userdata1, void* userdata2);

// The macro expands to the five-member callback info used by future-returning calls. The layout on
// x86-64 is 8 + 4 + 4 padding + 8 + 8 + 8 = 40 bytes, as checked for WGPUBufferMapCallbackInfo.
// The #undef keeps the macro name out of every file that includes this header.
#define KIVRAN_WGPU_CALLBACK_INFO(Name, Callback) \
  struct Name {                                   \
    WGPUChainedStruct* nextInChain;               \
    WGPUCallbackMode mode;                        \
    Callback callback;                            \
    void* userdata1;                              \
    void* userdata2;                              \
  };
KIVRAN_WGPU_CALLBACK_INFO(WGPUBufferMapCallbackInfo, WGPUBufferMapCallback)
KIVRAN_WGPU_CALLBACK_INFO(WGPUCompilationInfoCallbackInfo, WGPUCompilationInfoCallback)
KIVRAN_WGPU_CALLBACK_INFO(WGPUDeviceLostCallbackInfo, WGPUDeviceLostCallback)
KIVRAN_WGPU_CALLBACK_INFO(WGPUPopErrorScopeCallbackInfo, WGPUPopErrorScopeCallback)
KIVRAN_WGPU_CALLBACK_INFO(WGPUQueueWorkDoneCallbackInfo, WGPUQueueWorkDoneCallback)
KIVRAN_WGPU_CALLBACK_INFO(WGPURequestAdapterCallbackInfo, WGPURequestAdapterCallback)
KIVRAN_WGPU_CALLBACK_INFO(WGPURequestDeviceCallbackInfo, WGPURequestDeviceCallback)
#undef KIVRAN_WGPU_CALLBACK_INFO
struct WGPUUncapturedErrorCallbackInfo {
  // This struct has no mode field because the uncaptured-error callback is registered once for the
  // device and is not tied to a future. That leaves 8 + 8 + 8 + 8 = 32 bytes.
  WGPUChainedStruct* nextInChain;
  WGPUUncapturedErrorCallback callback;
  void* userdata1;
  void* userdata2;
};

struct WGPUInstanceCapabilities {
  WGPUChainedStruct* nextInChain;
  // The WGPUBool is followed by 4 bytes of padding so that the size_t after it sits at offset 16.
  // That makes the struct 24 bytes.
  WGPUBool timedWaitAnyEnable;
  size_t timedWaitAnyMaxCount;
};
struct WGPUInstanceDescriptor {
  WGPUChainedStruct* nextInChain;
  // The capabilities are held by value, not by pointer: 8 + 24 = 32 bytes, as checked below.
  WGPUInstanceCapabilities capabilities;
};

// The adapter limits; the per-stage storage limits of compatibility mode are chained separately.
struct WGPULimits {
  // Offsets run 4 bytes apart from 8. Two uint64_t fields sit at 64 and 72, then maxVertexBuffers
  // at 88 ends at 92. maxBufferSize needs 8-byte alignment, so 4 bytes of padding move it to 96,
  // which puts maxImmediateSize at 148 and the total at 152.
  WGPUChainedStruct* nextInChain;
  uint32_t maxTextureDimension1D;
  uint32_t maxTextureDimension2D;
  uint32_t maxTextureDimension3D;
  uint32_t maxTextureArrayLayers;
  uint32_t maxBindGroups;
  uint32_t maxBindGroupsPlusVertexBuffers;
  uint32_t maxBindingsPerBindGroup;
  uint32_t maxDynamicUniformBuffersPerPipelineLayout;
  uint32_t maxDynamicStorageBuffersPerPipelineLayout;
  uint32_t maxSampledTexturesPerShaderStage;
  uint32_t maxSamplersPerShaderStage;
  uint32_t maxStorageBuffersPerShaderStage;
  uint32_t maxStorageTexturesPerShaderStage;
  uint32_t maxUniformBuffersPerShaderStage;
  uint64_t maxUniformBufferBindingSize;
  uint64_t maxStorageBufferBindingSize;
  // Dynamic offsets passed to SetBindGroup, and binding offsets in WGPUBindGroupEntry, must be
  // multiples of these alignments.
  uint32_t minUniformBufferOffsetAlignment;
  uint32_t minStorageBufferOffsetAlignment;
  uint32_t maxVertexBuffers;
  uint64_t maxBufferSize;
  uint32_t maxVertexAttributes;
  uint32_t maxVertexBufferArrayStride;
  uint32_t maxInterStageShaderVariables;
  uint32_t maxColorAttachments;
  uint32_t maxColorAttachmentBytesPerSample;
  uint32_t maxComputeWorkgroupStorageSize;
  uint32_t maxComputeInvocationsPerWorkgroup;
  uint32_t maxComputeWorkgroupSizeX;
  uint32_t maxComputeWorkgroupSizeY;
  uint32_t maxComputeWorkgroupSizeZ;
  uint32_t maxComputeWorkgroupsPerDimension;
  uint32_t maxImmediateSize;
};
struct WGPUCompatibilityModeLimits {
  // The struct is chained through its embedded header into WGPULimits.nextInChain, both when
  // reading limits and when requiring them. The four extra uint32_t fields bring it to 16 + 16 =
  // 32 bytes.
  WGPUChainedStruct chain;
  uint32_t maxStorageBuffersInVertexStage;
  uint32_t maxStorageTexturesInVertexStage;
  uint32_t maxStorageBuffersInFragmentStage;
  uint32_t maxStorageTexturesInFragmentStage;
};

struct WGPURequestAdapterOptions {
  WGPUChainedStruct* nextInChain;
  WGPUFeatureLevel featureLevel;
  WGPUPowerPreference powerPreference;
  WGPUBool forceFallbackAdapter;
  WGPUBackendType backendType;
  // A null surface asks for any adapter. A surface asks for one that can present to it.
  WGPUSurface compatibleSurface;
};
// Dawn only: the OpenGL entry points and the EGL display the OpenGL backends should use.
struct WGPURequestAdapterOptionsGetGLProc {
  WGPUChainedStruct chain;
  // The OpenGL backends look up each GL function by name through getProc. The chained struct is 16
  // + 8 + 8 = 32 bytes.
  void* (*getProc)(const char* name);
  void* display;
};
struct WGPUDawnTogglesDescriptor {
  WGPUChainedStruct chain;
  // Each list is a count plus an array of null-terminated C strings. A count of zero needs no
  // array.
  size_t enabledToggleCount;
  const char* const* enabledToggles;
  size_t disabledToggleCount;
  const char* const* disabledToggles;
};
struct WGPUAdapterInfo {
  WGPUChainedStruct* nextInChain;
  // The string views point into memory owned by the library. They stay valid until
  // wgpuAdapterInfoFreeMembers is called on this same struct.
  WGPUStringView vendor;
  WGPUStringView architecture;
  WGPUStringView device;
  WGPUStringView description;
  WGPUBackendType backendType;
  WGPUAdapterType adapterType;
  uint32_t vendorID;
  uint32_t deviceID;
  uint32_t subgroupMinSize;
  uint32_t subgroupMaxSize;
};
struct WGPUQueueDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
struct WGPUDeviceDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t requiredFeatureCount;
  const WGPUFeatureName* requiredFeatures;
  // A null pointer keeps the default limits. On x86-64 it sits at 8 + 16 + 8 + 8 = 40, and the
  // 24-byte queue descriptor and the 40-byte lost-callback info then put the uncaptured-error info
  // at 112.
  const WGPULimits* requiredLimits;
  WGPUQueueDescriptor defaultQueue;
  WGPUDeviceLostCallbackInfo deviceLostCallbackInfo;
  WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
};

// The descriptor carries only a label. The platform window comes from one of the three
// WGPUSurfaceSource structs chained into nextInChain.
struct WGPUSurfaceDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
struct WGPUSurfaceSourceXlibWindow {
  WGPUChainedStruct chain;
  void* display;
  // An X11 window is an integer identifier, not a pointer, so it is stored as uint64_t.
  uint64_t window;
};
struct WGPUSurfaceSourceWaylandSurface {
  WGPUChainedStruct chain;
  void* display;
  void* surface;
};
struct WGPUSurfaceSourceWindowsHWND {
  WGPUChainedStruct chain;
  void* hinstance;
  void* hwnd;
};
// The three arrays are allocated by the library and must be released with
// wgpuSurfaceCapabilitiesFreeMembers. The format chosen for WGPUSurfaceConfiguration must be one
// of formats.
struct WGPUSurfaceCapabilities {
  WGPUChainedStruct* nextInChain;
  WGPUTextureUsage usages;
  size_t formatCount;
  const WGPUTextureFormat* formats;
  size_t presentModeCount;
  const WGPUPresentMode* presentModes;
  size_t alphaModeCount;
  const WGPUCompositeAlphaMode* alphaModes;
};
struct WGPUSurfaceConfiguration {
  WGPUChainedStruct* nextInChain;
  WGPUDevice device;
  // The four-byte format is padded to 24 so the 64-bit usage lands at 24. That pushes width to 32,
  // as checked below.
  WGPUTextureFormat format;
  WGPUTextureUsage usage;
  uint32_t width;
  uint32_t height;
  size_t viewFormatCount;
  const WGPUTextureFormat* viewFormats;
  WGPUCompositeAlphaMode alphaMode;
  WGPUPresentMode presentMode;
};
struct WGPUSurfaceTexture {
  WGPUChainedStruct* nextInChain;
  // The texture is only usable when status is one of the Success values. It is a reference of its
  // own that is released after presenting.
  WGPUTexture texture;
  WGPUSurfaceGetCurrentTextureStatus status;
};

struct WGPUBufferDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUBufferUsage usage;
  uint64_t size;
  // Mapping at creation needs a size that is a multiple of 4. The trailing WGPUBool is padded so
  // the struct ends at 48.
  WGPUBool mappedAtCreation;
};
struct WGPUExtent3D {
  uint32_t width;
  uint32_t height;
  // For a plain 2D texture this is 1. For a 2D array texture it is the layer count.
  uint32_t depthOrArrayLayers;
};
struct WGPUOrigin3D {
  uint32_t x;
  uint32_t y;
  uint32_t z;
};
// Offsets: usage at 24, dimension at 32, the 12-byte extent at 36, format at 48, the two counts at
// 52 and 56, then 4 bytes of padding before viewFormatCount at 64. Total 80.
struct WGPUTextureDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUTextureUsage usage;
  WGPUTextureDimension dimension;
  WGPUExtent3D size;
  WGPUTextureFormat format;
  uint32_t mipLevelCount;
  uint32_t sampleCount;
  size_t viewFormatCount;
  const WGPUTextureFormat* viewFormats;
};
struct WGPUTextureViewDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUTextureFormat format;
  WGPUTextureViewDimension dimension;
  uint32_t baseMipLevel;
  // Setting the mip and array counts to WGPU_MIP_LEVEL_COUNT_UNDEFINED and
  // WGPU_ARRAY_LAYER_COUNT_UNDEFINED lets a view cover every level or layer from its base.
  uint32_t mipLevelCount;
  uint32_t baseArrayLayer;
  uint32_t arrayLayerCount;
  WGPUTextureAspect aspect;
  WGPUTextureUsage usage;
};
struct WGPUSamplerDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUAddressMode addressModeU;
  WGPUAddressMode addressModeV;
  WGPUAddressMode addressModeW;
  WGPUFilterMode magFilter;
  WGPUFilterMode minFilter;
  WGPUMipmapFilterMode mipmapFilter;
  // The level of detail is clamped into [lodMinClamp, lodMaxClamp]. If both are zero, only mip
  // level 0 is ever sampled.
  float lodMinClamp;
  float lodMaxClamp;
  WGPUCompareFunction compare;
  uint16_t maxAnisotropy;
};
struct WGPUTexelCopyBufferLayout {
  uint64_t offset;
  // For buffer copies made by command encoders, bytesPerRow must be a multiple of 256. A 100-pixel
  // row of 4-byte texels (400 bytes) therefore needs a stride of 512. wgpuQueueWriteTexture has no
  // such rounding rule.
  uint32_t bytesPerRow;
  uint32_t rowsPerImage;
};
struct WGPUTexelCopyBufferInfo {
  WGPUTexelCopyBufferLayout layout;
  WGPUBuffer buffer;
};
struct WGPUTexelCopyTextureInfo {
  WGPUTexture texture;
  // The 12-byte origin starts at 12 and aspect at 24. The struct rounds up to the pointer
  // alignment for a total of 32.
  uint32_t mipLevel;
  WGPUOrigin3D origin;
  WGPUTextureAspect aspect;
};

struct WGPUShaderModuleDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
// This struct is chained into WGPUShaderModuleDescriptor with sType WGPUSType_ShaderSourceWGSL.
// The code view follows the WGPUStringView rules, so WGPU_STRLEN marks null-terminated source.
struct WGPUShaderSourceWGSL {
  WGPUChainedStruct chain;
  WGPUStringView code;
};
struct WGPUCompilationMessage {
  WGPUChainedStruct* nextInChain;
  WGPUStringView message;
  WGPUCompilationMessageType type;
  // After the 16-byte message, type at 24 is padded to 32 so the four uint64_t fields fill 32 to
  // 64.
  uint64_t lineNum;
  uint64_t linePos;
  uint64_t offset;
  uint64_t length;
};
struct WGPUCompilationInfo {
  WGPUChainedStruct* nextInChain;
  size_t messageCount;
  const WGPUCompilationMessage* messages;
};

struct WGPUBufferBindingLayout {
  WGPUChainedStruct* nextInChain;
  WGPUBufferBindingType type;
  WGPUBool hasDynamicOffset;
  // Zero means no minimum size is checked when the layout is created. The size check then happens
  // at draw or dispatch time against the shader.
  uint64_t minBindingSize;
};
struct WGPUSamplerBindingLayout {
  WGPUChainedStruct* nextInChain;
  WGPUSamplerBindingType type;
};
struct WGPUTextureBindingLayout {
  WGPUChainedStruct* nextInChain;
  WGPUTextureSampleType sampleType;
  WGPUTextureViewDimension viewDimension;
  WGPUBool multisampled;
};
struct WGPUStorageTextureBindingLayout {
  WGPUChainedStruct* nextInChain;
  WGPUStorageTextureAccess access;
  WGPUTextureFormat format;
  WGPUTextureViewDimension viewDimension;
};
// Only one of the four sub-layouts should have a non-zero type. Left zero, the others stay
// BindingNotUsed. The 64-bit visibility forces padding after binding, so buffer starts at 32, then
// sampler at 56, texture at 72 and storageTexture at 96, for a total of 120.
struct WGPUBindGroupLayoutEntry {
  WGPUChainedStruct* nextInChain;
  uint32_t binding;
  WGPUShaderStage visibility;
  uint32_t bindingArraySize;
  WGPUBufferBindingLayout buffer;
  WGPUSamplerBindingLayout sampler;
  WGPUTextureBindingLayout texture;
  WGPUStorageTextureBindingLayout storageTexture;
};
struct WGPUBindGroupLayoutDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t entryCount;
  const WGPUBindGroupLayoutEntry* entries;
};
// binding is the number from the shader's @binding attribute. Exactly one of buffer, sampler or
// textureView is set, and offset and size apply only to a buffer. Padding after the uint32_t gives
// 8 + 8 + 6 × 8 = 56 bytes.
struct WGPUBindGroupEntry {
  WGPUChainedStruct* nextInChain;
  uint32_t binding;
  WGPUBuffer buffer;
  uint64_t offset;
  uint64_t size;
  WGPUSampler sampler;
  WGPUTextureView textureView;
};
struct WGPUBindGroupDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUBindGroupLayout layout;
  size_t entryCount;
  const WGPUBindGroupEntry* entries;
};
struct WGPUPipelineLayoutDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t bindGroupLayoutCount;
  const WGPUBindGroupLayout* bindGroupLayouts;
  // The byte size of the immediate data the pipelines may use. It must not exceed the device's
  // maxImmediateSize limit.
  uint32_t immediateSize;
};

// key names a pipeline-overridable shader constant. The value is given as a double whatever the
// constant's declared type.
struct WGPUConstantEntry {
  WGPUChainedStruct* nextInChain;
  WGPUStringView key;
  double value;
};
struct WGPUVertexAttribute {
  WGPUChainedStruct* nextInChain;
  WGPUVertexFormat format;
  uint64_t offset;
  uint32_t shaderLocation;
};
struct WGPUVertexBufferLayout {
  WGPUChainedStruct* nextInChain;
  WGPUVertexStepMode stepMode;
  // This is the byte distance from one vertex, or instance for the Instance step mode, to the
  // next. Attribute offsets must lie within it.
  uint64_t arrayStride;
  size_t attributeCount;
  const WGPUVertexAttribute* attributes;
};
struct WGPUVertexState {
  WGPUChainedStruct* nextInChain;
  WGPUShaderModule module;
  WGPUStringView entryPoint;
  size_t constantCount;
  const WGPUConstantEntry* constants;
  size_t bufferCount;
  const WGPUVertexBufferLayout* buffers;
};
struct WGPUPrimitiveState {
  WGPUChainedStruct* nextInChain;
  WGPUPrimitiveTopology topology;
  // This is only set for strip topologies that use an index buffer. It must then match the index
  // format of that buffer.
  WGPUIndexFormat stripIndexFormat;
  WGPUFrontFace frontFace;
  WGPUCullMode cullMode;
  WGPUBool unclippedDepth;
};
// The state has no chain pointer, so it is embedded by value, twice, in WGPUDepthStencilState: 16
// bytes each, at offsets 20 and 36.
struct WGPUStencilFaceState {
  WGPUCompareFunction compare;
  WGPUStencilOperation failOp;
  WGPUStencilOperation depthFailOp;
  WGPUStencilOperation passOp;
};
struct WGPUDepthStencilState {
  WGPUChainedStruct* nextInChain;
  WGPUTextureFormat format;
  WGPUOptionalBool depthWriteEnabled;
  WGPUCompareFunction depthCompare;
  WGPUStencilFaceState stencilFront;
  WGPUStencilFaceState stencilBack;
  // Only the bits set in these masks take part in stencil reads and writes, so 0xFF uses all 8
  // bits of an 8-bit stencil.
  uint32_t stencilReadMask;
  uint32_t stencilWriteMask;
  int32_t depthBias;
  float depthBiasSlopeScale;
  float depthBiasClamp;
};
struct WGPUMultisampleState {
  WGPUChainedStruct* nextInChain;
  // count is 1 for single sampling. mask is ANDed with the coverage of each sample, so 0xFFFFFFFF
  // keeps every sample and zero drops all fragments.
  uint32_t count;
  uint32_t mask;
  WGPUBool alphaToCoverageEnabled;
};
// The result is src × srcFactor combined with dst × dstFactor by operation. With SrcAlpha and
// OneMinusSrcAlpha and a source alpha of 0.25, the output is 0.25 × src + 0.75 × dst.
struct WGPUBlendComponent {
  WGPUBlendOperation operation;
  WGPUBlendFactor srcFactor;
  WGPUBlendFactor dstFactor;
};
struct WGPUBlendState {
  WGPUBlendComponent color;
  WGPUBlendComponent alpha;
};
struct WGPUColorTargetState {
  WGPUChainedStruct* nextInChain;
  WGPUTextureFormat format;
  // A null blend pointer means no blending: the fragment output replaces the target value.
  const WGPUBlendState* blend;
  WGPUColorWriteMask writeMask;
};
struct WGPUFragmentState {
  WGPUChainedStruct* nextInChain;
  WGPUShaderModule module;
  WGPUStringView entryPoint;
  size_t constantCount;
  const WGPUConstantEntry* constants;
  size_t targetCount;
  const WGPUColorTargetState* targets;
};
struct WGPURenderPipelineDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUPipelineLayout layout;
  WGPUVertexState vertex;
  WGPUPrimitiveState primitive;
  const WGPUDepthStencilState* depthStencil;
  WGPUMultisampleState multisample;
  // This may be null for a pipeline that writes only depth. The pointer fields and the embedded
  // states give 8 + 16 + 8 + 64 + 32 + 8 + 24 + 8 = 168 bytes.
  const WGPUFragmentState* fragment;
};
struct WGPUComputeState {
  WGPUChainedStruct* nextInChain;
  WGPUShaderModule module;
  WGPUStringView entryPoint;
  size_t constantCount;
  const WGPUConstantEntry* constants;
};
struct WGPUComputePipelineDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  WGPUPipelineLayout layout;
  WGPUComputeState compute;
};

struct WGPUCommandEncoderDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
struct WGPUCommandBufferDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
};
// Clear colours are doubles, so this struct is 32 bytes. It starts at offset 40 in
// WGPURenderPassColorAttachment.
struct WGPUColor {
  double r;
  double g;
  double b;
  double a;
};
struct WGPURenderPassColorAttachment {
  WGPUChainedStruct* nextInChain;
  WGPUTextureView view;
  // A view that is not 3D takes WGPU_DEPTH_SLICE_UNDEFINED here. A zero-filled attachment would
  // name slice 0 instead.
  uint32_t depthSlice;
  WGPUTextureView resolveTarget;
  WGPULoadOp loadOp;
  WGPUStoreOp storeOp;
  // The clear value is only read when loadOp is Clear. With Load, the previous contents are kept.
  WGPUColor clearValue;
};
struct WGPURenderPassDepthStencilAttachment {
  WGPUChainedStruct* nextInChain;
  WGPUTextureView view;
  WGPULoadOp depthLoadOp;
  WGPUStoreOp depthStoreOp;
  // depthClearValue is read only when depthLoadOp is Clear. With depthReadOnly set, the depth load
  // and store ops are left Undefined.
  float depthClearValue;
  WGPUBool depthReadOnly;
  WGPULoadOp stencilLoadOp;
  WGPUStoreOp stencilStoreOp;
  uint32_t stencilClearValue;
  WGPUBool stencilReadOnly;
};
// The struct is declared without members, so it can only be referred to through a pointer. The
// pass descriptors take a null pointer when no timestamps are written.
struct WGPUPassTimestampWrites;
struct WGPURenderPassDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  size_t colorAttachmentCount;
  const WGPURenderPassColorAttachment* colorAttachments;
  const WGPURenderPassDepthStencilAttachment* depthStencilAttachment;
  WGPUQuerySet occlusionQuerySet;
  const WGPUPassTimestampWrites* timestampWrites;
};
struct WGPUComputePassDescriptor {
  WGPUChainedStruct* nextInChain;
  WGPUStringView label;
  const WGPUPassTimestampWrites* timestampWrites;
};

// Instance, adapter, device, queue.
WGPUInstance wgpuCreateInstance(const WGPUInstanceDescriptor* descriptor);
// Objects created from this instance keep working until their own references are released.
void wgpuInstanceRelease(WGPUInstance instance);
WGPUSurface wgpuInstanceCreateSurface(WGPUInstance instance, const WGPUSurfaceDescriptor* descriptor);
// The adapter arrives through the callback, not through the returned future. With
// AllowProcessEvents, the callback only runs once wgpuInstanceProcessEvents is called.
WGPUFuture wgpuInstanceRequestAdapter(WGPUInstance instance, const WGPURequestAdapterOptions* options,
                                      WGPURequestAdapterCallbackInfo callbackInfo);
// Callbacks registered with AllowProcessEvents run from inside this call on the calling thread. A
// loop waiting for an adapter or device keeps calling it until its callback has fired.
void wgpuInstanceProcessEvents(WGPUInstance instance);
// After a Success status, the strings in info stay valid until wgpuAdapterInfoFreeMembers is
// called on that same struct, passed by value.
WGPUStatus wgpuAdapterGetInfo(WGPUAdapter adapter, WGPUAdapterInfo* info);
void wgpuAdapterInfoFreeMembers(WGPUAdapterInfo value);
// To read the compatibility-mode stage limits too, chain a WGPUCompatibilityModeLimits into
// limits->nextInChain before the call.
WGPUStatus wgpuAdapterGetLimits(WGPUAdapter adapter, WGPULimits* limits);
WGPUFuture wgpuAdapterRequestDevice(WGPUAdapter adapter, const WGPUDeviceDescriptor* descriptor,
                                    WGPURequestDeviceCallbackInfo callbackInfo);
void wgpuAdapterRelease(WGPUAdapter adapter);
// This returns a reference of its own, released with wgpuQueueRelease separately from the device.
WGPUQueue wgpuDeviceGetQueue(WGPUDevice device);
WGPUStatus wgpuDeviceGetLimits(WGPUDevice device, WGPULimits* limits);
void wgpuDeviceTick(WGPUDevice device);
// Errors of the given filter raised after this call are captured by the scope. Scopes nest, and
// each push needs a matching pop.
void wgpuDevicePushErrorScope(WGPUDevice device, WGPUErrorFilter filter);
// The callback reports the first error captured by the innermost scope, or WGPUErrorType_NoError
// if there was none.
WGPUFuture wgpuDevicePopErrorScope(WGPUDevice device, WGPUPopErrorScopeCallbackInfo callbackInfo);
void wgpuDeviceRelease(WGPUDevice device);
// Submitted command buffers cannot be submitted again. The caller still releases its own
// references to them afterwards.
void wgpuQueueSubmit(WGPUQueue queue, size_t commandCount, const WGPUCommandBuffer* commands);
// bufferOffset and size must be multiples of 4. The bytes are read during this call, so the
// caller's memory can be reused once it returns.
void wgpuQueueWriteBuffer(WGPUQueue queue, WGPUBuffer buffer, uint64_t bufferOffset, const void* data, size_t size);
void wgpuQueueWriteTexture(WGPUQueue queue, const WGPUTexelCopyTextureInfo* destination, const void* data,
                           size_t dataSize, const WGPUTexelCopyBufferLayout* dataLayout, const WGPUExtent3D* writeSize);
// The callback fires once all work submitted before this call has finished on the queue.
WGPUFuture wgpuQueueOnSubmittedWorkDone(WGPUQueue queue, WGPUQueueWorkDoneCallbackInfo callbackInfo);
void wgpuQueueRelease(WGPUQueue queue);

// Surfaces.
WGPUStatus wgpuSurfaceGetCapabilities(WGPUSurface surface, WGPUAdapter adapter, WGPUSurfaceCapabilities* capabilities);
// This frees the arrays filled by wgpuSurfaceGetCapabilities. The struct is passed by value, so it
// is the same pointers that get freed.
void wgpuSurfaceCapabilitiesFreeMembers(WGPUSurfaceCapabilities value);
// The surface must be configured again when the window's size changes, or after GetCurrentTexture
// reports Outdated or Lost.
void wgpuSurfaceConfigure(WGPUSurface surface, const WGPUSurfaceConfiguration* config);
void wgpuSurfaceUnconfigure(WGPUSurface surface);
void wgpuSurfaceGetCurrentTexture(WGPUSurface surface, WGPUSurfaceTexture* surfaceTexture);
// This presents the texture last obtained from wgpuSurfaceGetCurrentTexture. A new texture has to
// be obtained before the next frame.
WGPUStatus wgpuSurfacePresent(WGPUSurface surface);
void wgpuSurfaceAddRef(WGPUSurface surface);
void wgpuSurfaceRelease(WGPUSurface surface);

// Resources.
WGPUBuffer wgpuDeviceCreateBuffer(WGPUDevice device, const WGPUBufferDescriptor* descriptor);
// offset must be a multiple of 8 and size a multiple of 4. The mapped pointers become available
// only after the callback reports Success.
WGPUFuture wgpuBufferMapAsync(WGPUBuffer buffer, WGPUMapMode mode, size_t offset, size_t size,
                              WGPUBufferMapCallbackInfo callbackInfo);
const void* wgpuBufferGetConstMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
// The returned pointer is valid only while the buffer stays mapped. wgpuBufferUnmap ends that, and
// the range must lie within the mapped region.
void* wgpuBufferGetMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
uint64_t wgpuBufferGetSize(WGPUBuffer buffer);
void wgpuBufferUnmap(WGPUBuffer buffer);
// Destroy frees the buffer's memory at once, while handles to it remain. Release only drops one
// reference, so both calls are needed to free both the memory and the handle.
void wgpuBufferDestroy(WGPUBuffer buffer);
void wgpuBufferAddRef(WGPUBuffer buffer);
void wgpuBufferRelease(WGPUBuffer buffer);
WGPUTexture wgpuDeviceCreateTexture(WGPUDevice device, const WGPUTextureDescriptor* descriptor);
// A null descriptor gives a view of the whole texture in its own format.
WGPUTextureView wgpuTextureCreateView(WGPUTexture texture, const WGPUTextureViewDescriptor* descriptor);
uint32_t wgpuTextureGetWidth(WGPUTexture texture);
uint32_t wgpuTextureGetHeight(WGPUTexture texture);
WGPUTextureFormat wgpuTextureGetFormat(WGPUTexture texture);
void wgpuTextureDestroy(WGPUTexture texture);
void wgpuTextureAddRef(WGPUTexture texture);
void wgpuTextureRelease(WGPUTexture texture);
void wgpuTextureViewAddRef(WGPUTextureView textureView);
void wgpuTextureViewRelease(WGPUTextureView textureView);
WGPUSampler wgpuDeviceCreateSampler(WGPUDevice device, const WGPUSamplerDescriptor* descriptor);
void wgpuSamplerAddRef(WGPUSampler sampler);
void wgpuSamplerRelease(WGPUSampler sampler);

// Shaders, layouts and pipelines.
WGPUShaderModule wgpuDeviceCreateShaderModule(WGPUDevice device, const WGPUShaderModuleDescriptor* descriptor);
// The callback receives the messages for the compiled module. WGPUCompilationMessageType_Error
// entries mean the module cannot be used in a pipeline.
WGPUFuture wgpuShaderModuleGetCompilationInfo(WGPUShaderModule shaderModule, WGPUCompilationInfoCallbackInfo callbackInfo);
void wgpuShaderModuleAddRef(WGPUShaderModule shaderModule);
void wgpuShaderModuleRelease(WGPUShaderModule shaderModule);
WGPUBindGroupLayout wgpuDeviceCreateBindGroupLayout(WGPUDevice device, const WGPUBindGroupLayoutDescriptor* descriptor);
void wgpuBindGroupLayoutAddRef(WGPUBindGroupLayout bindGroupLayout);
void wgpuBindGroupLayoutRelease(WGPUBindGroupLayout bindGroupLayout);
WGPUBindGroup wgpuDeviceCreateBindGroup(WGPUDevice device, const WGPUBindGroupDescriptor* descriptor);
void wgpuBindGroupAddRef(WGPUBindGroup bindGroup);
void wgpuBindGroupRelease(WGPUBindGroup bindGroup);
WGPUPipelineLayout wgpuDeviceCreatePipelineLayout(WGPUDevice device, const WGPUPipelineLayoutDescriptor* descriptor);
void wgpuPipelineLayoutAddRef(WGPUPipelineLayout pipelineLayout);
void wgpuPipelineLayoutRelease(WGPUPipelineLayout pipelineLayout);
WGPURenderPipeline wgpuDeviceCreateRenderPipeline(WGPUDevice device, const WGPURenderPipelineDescriptor* descriptor);
// This returns a new reference to the pipeline's layout for group groupIndex, which the caller
// releases. It is the usual way to get a layout when the pipeline's layout was derived from the
// shader.
WGPUBindGroupLayout wgpuRenderPipelineGetBindGroupLayout(WGPURenderPipeline renderPipeline, uint32_t groupIndex);
void wgpuRenderPipelineAddRef(WGPURenderPipeline renderPipeline);
void wgpuRenderPipelineRelease(WGPURenderPipeline renderPipeline);
WGPUComputePipeline wgpuDeviceCreateComputePipeline(WGPUDevice device, const WGPUComputePipelineDescriptor* descriptor);
WGPUBindGroupLayout wgpuComputePipelineGetBindGroupLayout(WGPUComputePipeline computePipeline, uint32_t groupIndex);
void wgpuComputePipelineAddRef(WGPUComputePipeline computePipeline);
void wgpuComputePipelineRelease(WGPUComputePipeline computePipeline);

// Recording.
WGPUCommandEncoder wgpuDeviceCreateCommandEncoder(WGPUDevice device, const WGPUCommandEncoderDescriptor* descriptor);
// After this call the encoder cannot record any more commands. Every pass begun on it must have
// been ended first.
WGPUCommandBuffer wgpuCommandEncoderFinish(WGPUCommandEncoder commandEncoder, const WGPUCommandBufferDescriptor* descriptor);
// While the pass is open, the encoder itself may not record anything else.
// wgpuRenderPassEncoderEnd closes the pass, and the pass handle is still released separately.
WGPURenderPassEncoder wgpuCommandEncoderBeginRenderPass(WGPUCommandEncoder commandEncoder,
                                                        const WGPURenderPassDescriptor* descriptor);
WGPUComputePassEncoder wgpuCommandEncoderBeginComputePass(WGPUCommandEncoder commandEncoder,
                                                          const WGPUComputePassDescriptor* descriptor);
// Both offsets and size must be multiples of 4, and source and destination must be different
// buffers.
void wgpuCommandEncoderCopyBufferToBuffer(WGPUCommandEncoder commandEncoder, WGPUBuffer source, uint64_t sourceOffset,
                                          WGPUBuffer destination, uint64_t destinationOffset, uint64_t size);
void wgpuCommandEncoderCopyTextureToBuffer(WGPUCommandEncoder commandEncoder, const WGPUTexelCopyTextureInfo* source,
                                           const WGPUTexelCopyBufferInfo* destination, const WGPUExtent3D* copySize);
void wgpuCommandEncoderCopyTextureToTexture(WGPUCommandEncoder commandEncoder, const WGPUTexelCopyTextureInfo* source,
                                            const WGPUTexelCopyTextureInfo* destination, const WGPUExtent3D* copySize);
// This fills the range with zero bytes. offset and size must be multiples of 4, and
// WGPU_WHOLE_SIZE clears to the end of the buffer.
void wgpuCommandEncoderClearBuffer(WGPUCommandEncoder commandEncoder, WGPUBuffer buffer, uint64_t offset, uint64_t size);
void wgpuCommandEncoderAddRef(WGPUCommandEncoder commandEncoder);
void wgpuCommandEncoderRelease(WGPUCommandEncoder commandEncoder);
void wgpuCommandBufferAddRef(WGPUCommandBuffer commandBuffer);
void wgpuCommandBufferRelease(WGPUCommandBuffer commandBuffer);
void wgpuRenderPassEncoderSetPipeline(WGPURenderPassEncoder renderPassEncoder, WGPURenderPipeline pipeline);
// There is one dynamic offset for each binding with hasDynamicOffset, in binding-number order.
// Each offset must be a multiple of the device's offset alignment limit.
void wgpuRenderPassEncoderSetBindGroup(WGPURenderPassEncoder renderPassEncoder, uint32_t groupIndex, WGPUBindGroup group,
                                       size_t dynamicOffsetCount, const uint32_t* dynamicOffsets);
// WGPU_WHOLE_SIZE binds from offset to the end of the buffer.
void wgpuRenderPassEncoderSetVertexBuffer(WGPURenderPassEncoder renderPassEncoder, uint32_t slot, WGPUBuffer buffer,
                                          uint64_t offset, uint64_t size);
// minDepth and maxDepth must lie in [0, 1]. The viewport maps clip-space depth into that range.
void wgpuRenderPassEncoderSetViewport(WGPURenderPassEncoder renderPassEncoder, float x, float y, float width,
                                      float height, float minDepth, float maxDepth);
void wgpuRenderPassEncoderSetScissorRect(WGPURenderPassEncoder renderPassEncoder, uint32_t x, uint32_t y,
                                         uint32_t width, uint32_t height);
void wgpuRenderPassEncoderSetBlendConstant(WGPURenderPassEncoder renderPassEncoder, const WGPUColor* color);
// For a single full-screen triangle with no vertex buffers, this is called with vertexCount 3 and
// instanceCount 1.
void wgpuRenderPassEncoderDraw(WGPURenderPassEncoder renderPassEncoder, uint32_t vertexCount, uint32_t instanceCount,
                               uint32_t firstVertex, uint32_t firstInstance);
// The pass must be ended before another pass begins or the encoder is finished.
void wgpuRenderPassEncoderEnd(WGPURenderPassEncoder renderPassEncoder);
void wgpuRenderPassEncoderAddRef(WGPURenderPassEncoder renderPassEncoder);
void wgpuRenderPassEncoderRelease(WGPURenderPassEncoder renderPassEncoder);
void wgpuComputePassEncoderSetPipeline(WGPUComputePassEncoder computePassEncoder, WGPUComputePipeline pipeline);
void wgpuComputePassEncoderSetBindGroup(WGPUComputePassEncoder computePassEncoder, uint32_t groupIndex,
                                        WGPUBindGroup group, size_t dynamicOffsetCount, const uint32_t* dynamicOffsets);
// The counts are in workgroups, not invocations. A 1920 × 1080 image with 8 × 8 workgroups needs
// 240 × 135 × 1. Remainders round up, so 1081 rows would need 136.
void wgpuComputePassEncoderDispatchWorkgroups(WGPUComputePassEncoder computePassEncoder, uint32_t workgroupCountX,
                                              uint32_t workgroupCountY, uint32_t workgroupCountZ);
void wgpuComputePassEncoderEnd(WGPUComputePassEncoder computePassEncoder);
void wgpuComputePassEncoderAddRef(WGPUComputePassEncoder computePassEncoder);
void wgpuComputePassEncoderRelease(WGPUComputePassEncoder computePassEncoder);

}  // extern "C"

// Sizes measured on the Dawn build this project links (x86-64).
static_assert(sizeof(void*) == 8, "these declarations describe the 64-bit interface");
// Layout: 8-byte pointer plus 8-byte size_t.
static_assert(sizeof(WGPUStringView) == 16);
// The 8-byte pointer and 4-byte sType are padded to 16, so every chained extension struct begins
// its own fields at 16.
static_assert(sizeof(WGPUChainedStruct) == 16);
static_assert(sizeof(WGPULimits) == 152);
static_assert(offsetof(WGPULimits, maxImmediateSize) == 148);
static_assert(sizeof(WGPUCompatibilityModeLimits) == 32);
// Sum: 8 + 16 + 8 + 8 + 8 (limits pointer) + 24 (queue descriptor) + 40 (lost-callback info) + 32
// (uncaptured-error info) = 144.
static_assert(sizeof(WGPUDeviceDescriptor) == 144);
static_assert(offsetof(WGPUDeviceDescriptor, requiredLimits) == 40);
static_assert(offsetof(WGPUDeviceDescriptor, uncapturedErrorCallbackInfo) == 112);
static_assert(sizeof(WGPURequestAdapterOptions) == 32);
static_assert(sizeof(WGPURequestAdapterOptionsGetGLProc) == 32);
static_assert(sizeof(WGPUAdapterInfo) == 96);
// Offsets: 8 for binding, 16 for visibility, 24 for bindingArraySize, then 32 for buffer, as
// derived in the struct above.
static_assert(sizeof(WGPUBindGroupLayoutEntry) == 120);
static_assert(offsetof(WGPUBindGroupLayoutEntry, buffer) == 32);
static_assert(sizeof(WGPUBindGroupEntry) == 56);
static_assert(sizeof(WGPUTextureDescriptor) == 80);
static_assert(sizeof(WGPUTextureViewDescriptor) == 64);
static_assert(sizeof(WGPUVertexAttribute) == 32);
static_assert(sizeof(WGPUVertexBufferLayout) == 40);
// This total includes the embedded 64-byte vertex, 32-byte primitive and 24-byte multisample
// states checked further down.
static_assert(sizeof(WGPURenderPipelineDescriptor) == 168);
static_assert(sizeof(WGPUDepthStencilState) == 72);
// view at 8, depthSlice at 16, resolveTarget at 24, the two ops at 32 and 36, then the 32-byte
// clear colour at 40, for 72.
static_assert(sizeof(WGPURenderPassColorAttachment) == 72);
// Ten four-byte fields follow the two pointers without padding: 16 + 10 × 4 = 48.
static_assert(sizeof(WGPURenderPassDepthStencilAttachment) == 48);
static_assert(sizeof(WGPURenderPassDescriptor) == 64);
static_assert(sizeof(WGPUCompilationMessage) == 64);
static_assert(sizeof(WGPUSurfaceConfiguration) == 64);
static_assert(offsetof(WGPUSurfaceConfiguration, width) == 32);
static_assert(sizeof(WGPUSurfaceCapabilities) == 64);
// 8 + 8 + a four-byte status padded to 8 = 24.
static_assert(sizeof(WGPUSurfaceTexture) == 24);
static_assert(sizeof(WGPUSurfaceSourceXlibWindow) == 32);
static_assert(sizeof(WGPUDawnTogglesDescriptor) == 48);
// The rest follow from the same public layout rules (pointer-aligned chains, 64-bit flags).
static_assert(sizeof(WGPUInstanceDescriptor) == 32);
// 8 + 16 + 8 (usage) + 8 (size) + 4 (mappedAtCreation) + 4 padding = 48.
static_assert(sizeof(WGPUBufferDescriptor) == 48);
// The four-byte fields run from 24 to 60, then maxAnisotropy takes 2 bytes and the struct rounds
// up to 64.
static_assert(sizeof(WGPUSamplerDescriptor) == 64);
static_assert(sizeof(WGPUTexelCopyBufferInfo) == 24);
// 8 (texture) + 4 (mipLevel) + 12 (origin) + 4 (aspect) = 28, rounded up to 32.
static_assert(sizeof(WGPUTexelCopyTextureInfo) == 32);
static_assert(sizeof(WGPUShaderSourceWGSL) == 32);
static_assert(sizeof(WGPUCompilationInfo) == 24);
static_assert(sizeof(WGPUBindGroupDescriptor) == 48);
static_assert(sizeof(WGPUBindGroupLayoutDescriptor) == 40);
static_assert(sizeof(WGPUVertexState) == 64);
static_assert(sizeof(WGPUFragmentState) == 64);
static_assert(sizeof(WGPUColorTargetState) == 32);
// 8 + 16 + 8 (layout) + 48 (the embedded compute state: chain, module, entry point, constant count
// and pointer) = 80.
static_assert(sizeof(WGPUComputePipelineDescriptor) == 80);
static_assert(sizeof(WGPUComputePassDescriptor) == 32);
static_assert(sizeof(WGPUPrimitiveState) == 32);
// 8 + 4 + 4 + 4 = 20, rounded up to 24 by the pointer alignment.
static_assert(sizeof(WGPUMultisampleState) == 24);
// This checks the macro-generated layout once. Every struct made with KIVRAN_WGPU_CALLBACK_INFO
// has the same five members.
static_assert(sizeof(WGPUBufferMapCallbackInfo) == 40);
static_assert(sizeof(WGPUUncapturedErrorCallbackInfo) == 32);
static_assert(sizeof(WGPUSurfaceSourceWaylandSurface) == 32);
static_assert(sizeof(WGPUSurfaceSourceWindowsHWND) == 32);
