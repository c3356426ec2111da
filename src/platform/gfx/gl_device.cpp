// The OpenGL 4.5 core device.
//
// Direct3D's conventions come from the fixed GL setup, not from shader fix-ups:
// glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE) puts clip y = +1 on memory row 0 and
// keeps clip depth 0..1; texture row 0 is then both the top of a render target and
// v = 0. The back buffer is an offscreen texture, blitted flipped to the window.
// Set* calls only record the bound state; a draw or clear sends only the state
// calls that change what GL holds, and a draw sends the constant-buffer bytes it
// reads that GL does not hold yet.
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/gfx/device_base.h"
#include "platform/gfx/gl_api.h"
#include "platform/gfx/gl_context.h"

namespace fx::platform::gfx {
namespace {

// One past the last texture unit stage 1 may use; sizes held.unitTextures and held.unitSamplers.
constexpr int kTextureUnits = kTextureUnitBase[1] + kMaxTextureUnitsPerStage;
// Uniform-buffer binding points across all stages; a constant-buffer binding's glBinding indexes
// held.uniformBuffers, which has this many entries.
constexpr int kUniformBindings = kConstantBindingStride * kStageCount;
// Every GL constant buffer is allocated at this size whatever bufferSizes says and starts zeroed,
// so bytes a shader reads past the buffer's own size read zero.
constexpr GLsizeiptr kUniformBufferBytes = 65536;  // every block a shader may declare fits
// Back-buffer size of an offscreen device when DeviceDesc gives none.
constexpr int kOffscreenWidth = 1280;
constexpr int kOffscreenHeight = 720;
// 512 << 20 is 536870912 bytes.
constexpr int kKeptHeapBytes = 512 << 20;  // freed heap kept by the process (see CreateGlDevice)

// Unknown and Count give GL_NONE; DeviceBase rejects both before any storage is made.
GLenum GlInternalFormat(Format f) {
  switch (f) {
    case Format::Rgba8Unorm: return GL_RGBA8;
    case Format::Rgba8Snorm: return GL_RGBA8_SNORM;
    case Format::Rgba16Float: return GL_RGBA16F;
    case Format::Rgba32Float: return GL_RGBA32F;
    case Format::Depth32Float: return GL_DEPTH_COMPONENT32F;
    case Format::Unknown:
    case Format::Count: break;
  }
  return GL_NONE;
}

// The Default cases matter only for descriptions that skipped DeviceBase's resolution, such as the
// default sampler and the fallback states below.
GLenum GlBlend(Blend b) {
  switch (b) {
    case Blend::Default:
    case Blend::One: return GL_ONE;
    case Blend::Zero: return GL_ZERO;
    case Blend::SrcColour: return GL_SRC_COLOR;
    case Blend::InvSrcColour: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColour: return GL_DST_COLOR;
    case Blend::InvDestColour: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case Blend::BlendFactor: return GL_CONSTANT_COLOR;
    case Blend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    case Blend::Count: break;
  }
  return GL_ONE;
}
// Adding a Blend value breaks this assertion, so the switch above gets extended with it.
static_assert(static_cast<int>(Blend::Count) == 14);

GLenum GlBlendOp(BlendOp op) {
  switch (op) {
    case BlendOp::Default:
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
    case BlendOp::Count: break;
  }
  return GL_FUNC_ADD;
}

GLenum GlComparison(Comparison c) {
  switch (c) {
    case Comparison::Never: return GL_NEVER;
    case Comparison::Default:
    case Comparison::Less: return GL_LESS;
    case Comparison::Equal: return GL_EQUAL;
    case Comparison::LessEqual: return GL_LEQUAL;
    case Comparison::Greater: return GL_GREATER;
    case Comparison::NotEqual: return GL_NOTEQUAL;
    case Comparison::GreaterEqual: return GL_GEQUAL;
    case Comparison::Always: return GL_ALWAYS;
    case Comparison::Count: break;
  }
  return GL_LESS;
}

GLenum GlStencilOp(StencilOp op) {
  switch (op) {
    case StencilOp::Default:
    case StencilOp::Keep: return GL_KEEP;
    case StencilOp::Zero: return GL_ZERO;
    case StencilOp::Replace: return GL_REPLACE;
    case StencilOp::IncrSat: return GL_INCR;
    case StencilOp::DecrSat: return GL_DECR;
    case StencilOp::Invert: return GL_INVERT;
    case StencilOp::Incr: return GL_INCR_WRAP;
    case StencilOp::Decr: return GL_DECR_WRAP;
    case StencilOp::Count: break;
  }
  return GL_KEEP;
}

GLenum GlAddress(AddressMode a) {
  switch (a) {
    case AddressMode::Wrap: return GL_REPEAT;
    case AddressMode::Mirror: return GL_MIRRORED_REPEAT;
    case AddressMode::Default:
    case AddressMode::Clamp: return GL_CLAMP_TO_EDGE;
    case AddressMode::Border: return GL_CLAMP_TO_BORDER;
    case AddressMode::MirrorOnce: return GL_MIRROR_CLAMP_TO_EDGE;
    case AddressMode::Count: break;
  }
  return GL_CLAMP_TO_EDGE;
}

// Always a mipmapped filter; anything but Point counts as linear, for the level filter and the mip
// choice alike.
GLenum GlMinFilter(Filter min, Filter mip) {
  bool linearMin = min != Filter::Point;
  bool linearMip = mip != Filter::Point;
  if (linearMin) return linearMip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
  return linearMip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

GLenum GlViewTarget(ViewDimension d) {
  switch (d) {
    case ViewDimension::Default:
    case ViewDimension::Texture2D: return GL_TEXTURE_2D;
    case ViewDimension::Texture2DArray: return GL_TEXTURE_2D_ARRAY;
    case ViewDimension::Cube: return GL_TEXTURE_CUBE_MAP;
  }
  return GL_TEXTURE_2D;
}

// The view's GL target and the binding kind come from the same dimension, so ApplyShaders binds a
// view only where a binding of its own kind reads it.
TextureKind KindOfView(ViewDimension d) {
  switch (d) {
    case ViewDimension::Default:
    case ViewDimension::Texture2D: return TextureKind::Tex2D;
    case ViewDimension::Texture2DArray: return TextureKind::Tex2DArray;
    case ViewDimension::Cube: return TextureKind::Cube;
  }
  return TextureKind::Tex2D;
}

// Direct3D's defaults for an unset (id 0) state.
RasterDesc DefaultRaster() { return {FillMode::Solid, CullMode::Back}; }
// Used when no depth state is bound: depth test and write on with Less, both stencil faces
// Keep/Always.
DepthStencilDesc DefaultDepth() {
  DepthStencilDesc d;
  d.depthEnable = true;
  d.depthWrite = true;
  d.depthFunc = Comparison::Less;
  d.frontFace = d.backFace = {StencilOp::Keep, StencilOp::Keep, StencilOp::Keep, Comparison::Always};
  return d;
}
// Writes the source unchanged to all four channels; ApplyBlend uses it for every target when no
// blend state is bound.
RenderTargetBlendDesc DefaultBlend() {
  return {false, Blend::One, Blend::Zero, BlendOp::Add, Blend::One, Blend::Zero, BlendOp::Add, 0xF};
}

// The outputs a framebuffer object serves: the view id in each colour slot and the depth view id,
// 0 where unused; draws and clears with equal keys share one cached object.
struct FramebufferKey {
  uint32_t colour[kMaxColourOutputs] = {};
  uint32_t depth = 0;
  friend bool operator==(const FramebufferKey&, const FramebufferKey&) = default;
};

// program is 0 after a failed link or a release; the binding lists come from the ShaderCode and
// tell ApplyShaders which slots the program reads.
struct GlShader {
  GLuint program = 0;
  std::vector<ConstantBufferBinding> constantBuffers;
  std::vector<TextureBinding> textures;
};

// name stays 0 until ViewName makes the GL view; kind is fixed at creation and compared with each
// texture binding's kind.
struct GlView {
  GLuint name = 0;
  TextureKind kind = TextureKind::Tex2D;
};

// A value GL holds for one state call, unknown until the device first sends it.
template <typename T>
struct Held {
  bool known = false;
  T value{};
  // True when v differs from what GL holds (and is now taken as held).
  bool Set(const T& v) {
    if (known && value == v) return false;
    known = true;
    value = v;
    return true;
  }
};

using Float4 = std::array<float, 4>;

// What GL holds, one entry per state call the device makes, so that each call is
// sent only when it changes something.
struct HeldState {
  Held<GLuint> framebuffer;
  Held<Float4> viewport;
  Held<std::array<double, 2>> depthRange;
  Held<bool> cullFaceEnabled;
  Held<GLenum> cullFace;
  Held<GLenum> frontFace;
  Held<bool> depthClamp;
  Held<GLenum> polygonMode;
  Held<bool> polygonOffsetEnabled;
  Held<std::array<float, 3>> polygonOffset;
  Held<bool> blendEnabled[kMaxColourOutputs];
  Held<std::array<GLenum, 4>> blendFunc[kMaxColourOutputs];
  Held<std::array<GLenum, 2>> blendEquation[kMaxColourOutputs];
  Held<uint8_t> colourMask[kMaxColourOutputs];
  Held<Float4> blendColour;
  Held<bool> depthTest;
  Held<GLenum> depthFunc;
  Held<bool> depthMask;
  Held<bool> stencilTest;
  // Index 0 is the front face and 1 the back; the stencil reference and read mask belong to the
  // function entry, so changing either resends it.
  Held<std::array<GLuint, 3>> stencilFunc[2];
  Held<std::array<GLenum, 3>> stencilOp[2];
  Held<GLuint> stencilMask;
  Held<GLuint> programs[kStageCount];
  Held<GLuint> uniformBuffers[kUniformBindings];
  Held<GLuint> unitTextures[kTextureUnits];
  Held<GLuint> unitSamplers[kTextureUnits];
};

// A constant buffer: the bytes GL holds and the bytes the next draw that reads it
// must see. Uploads wait for that draw, so one overwritten before it costs nothing,
// and one that brings the bytes GL already holds is never sent.
struct GlBuffer {
  GLuint name = 0;
  // The bytes GL last received for this buffer.
  std::vector<uint8_t> held;
  // The bytes the next reading draw must see, written by UpdateBuffer.
  std::vector<uint8_t> next;
  // Set by UpdateBuffer, cleared by Flush whether or not an upload followed.
  bool pending = false;
};

// A 64-bit hash of the bytes, each one xored in and the result multiplied; Note logs it so tests
// can compare values without storing them.
uint64_t Digest(const void* data, size_t bytes, uint64_t hash = 14695981039346656037ull) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}

// Records flow from DeviceBase's tables into parallel vectors here, each indexed by id - 1 and
// grown by the matching On* hook; GL objects are made lazily and GL state is tracked in held.
class GlDevice final : public DeviceBase {
 public:
  // callLog may be null, and then Note records nothing; the device owns the context.
  GlDevice(std::unique_ptr<GlContext> context, bool ownWindow, int width, int height, std::vector<GlCall>* callLog)
      : DeviceBase(width, height), context(std::move(context)), ownWindow(ownWindow), callLog(callLog) {}

  // LoadGl must come first, since every GL call goes through the table it fills. The clip
  // convention, the empty vertex array and the program pipeline are set once here and are not
  // tracked in held.
  bool Start(std::string* error) {
    if (!LoadGl(context->Lookup(), error)) return false;
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);  // nointerpolation values come from a triangle's first vertex
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glDisable(GL_DITHER);
    glDisable(GL_SCISSOR_TEST);
    // Rows come back with no padding, so glGetTextureSubImage fills exactly the width x height
    // texels whose size ReadTexture checked.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glCreateVertexArrays(1, &vao);
    glBindVertexArray(vao);  // draws without vertex buffers still need one
    glCreateProgramPipelines(1, &pipeline);
    glBindProgramPipeline(pipeline);

    // Unbound constant buffers and views read zeros, as in Direct3D.
    glCreateBuffers(1, &zeroBuffer);
    std::vector<uint8_t> zeros(kUniformBufferBytes, 0);
    // Flags 0 make the zero buffer immutable; it stands in for every unbound or out-of-range
    // constant-buffer slot.
    glNamedBufferStorage(zeroBuffer, kUniformBufferBytes, zeros.data(), 0);
    // One 1x1 zero texture per kind, indexed in ApplyShaders by static_cast<int>(TextureKind), so
    // this order must follow TextureKind's.
    const GLenum targets[4] = {GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D};
    for (int k = 0; k < 4; ++k) {
      glCreateTextures(targets[k], 1, &nullTextures[k]);
      // A cube target given 2D storage gets six faces of 1x1.
      if (targets[k] == GL_TEXTURE_2D || targets[k] == GL_TEXTURE_CUBE_MAP)
        glTextureStorage2D(nullTextures[k], 1, GL_RGBA8, 1, 1);
      else
        glTextureStorage3D(nullTextures[k], 1, GL_RGBA8, 1, 1, 1);
      glClearTexImage(nullTextures[k], 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    // Stands in for unbound comparison bindings of 2D kind, since comparison sampling needs a
    // depth format; its single depth texel is 0.
    glCreateTextures(GL_TEXTURE_2D, 1, &nullShadowTexture);
    glTextureStorage2D(nullShadowTexture, 1, GL_DEPTH_COMPONENT32F, 1, 1);
    glClearTexImage(nullShadowTexture, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    // Used for bindings that name a sampler slot with no sampler bound. It skips CreateSampler's
    // defaults, so the GL mapping functions accept Default values and MakeSampler handles zero LOD
    // limits itself.
    defaultSampler = MakeSampler(SamplerDesc{Filter::Linear, Filter::Linear, Filter::Linear});

    // Goes through CreateTexture like any texture, so it takes a table slot and lazy storage like
    // the others.
    CreateBackBuffer();
    if (!backBuffer) {
      *error = "back buffer not created: " + lastError;
      return false;
    }
    glCreateFramebuffers(1, &presentFramebuffer);
    // Storage is lazy, so it must exist before the texture is attached to the present framebuffer.
    Store(backBuffer.id);
    glNamedFramebufferTexture(presentFramebuffer, GL_COLOR_ATTACHMENT0, glTextures[backBuffer.id - 1], 0);
    glNamedFramebufferReadBuffer(presentFramebuffer, GL_COLOR_ATTACHMENT0);
    // Any GL error raised during set-up fails the start with a generic message.
    return glGetError() == GL_NO_ERROR || (*error = "OpenGL error during set-up", false);
  }

  DeviceKind Kind() const override { return DeviceKind::OpenGL; }

 protected:
  // Cube, array or 2D by the description; the target later decides which storage call Store makes
  // and which target copies use.
  bool OnCreateTexture(uint32_t id) override {
    const TextureDesc& d = textures[id - 1];
    GLenum target = d.cube ? GL_TEXTURE_CUBE_MAP : d.arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    GLuint name = 0;
    glCreateTextures(target, 1, &name);
    // DeviceBase calls this with id equal to the new table size, so each resize adds exactly one
    // slot.
    glTextures.resize(id);
    glTextureTargets.resize(id);
    unclearedLevels.resize(id);
    stored.resize(id);
    glTextures[id - 1] = name;
    glTextureTargets[id - 1] = target;
    // The storage is made, and each level cleared to zero, just before its first
    // use: a texture a project never touches costs no memory.
    stored[id - 1] = false;
    // A zero name or a queued GL error fails creation; Checked drains the errors so the next check
    // starts clean.
    return Checked(name, "texture not created");
  }

  bool OnCreateShaderView(uint32_t id) override {
    // The GL view is made with its texture's storage, on first use (ViewName).
    glViews.resize(id);
    // Only the kind is known now; ViewName fills in the name.
    glViews[id - 1] = {0, KindOfView(shaderViews[id - 1].dimension)};
    return true;
  }

  bool OnCreateConstantBuffer(uint32_t id) override {
    GLuint name = 0;
    glCreateBuffers(1, &name);
    std::vector<uint8_t> zeros(kUniformBufferBytes, 0);
    // Always kUniformBufferBytes, with GL_DYNAMIC_STORAGE_BIT, which Flush's glNamedBufferSubData
    // requires.
    glNamedBufferStorage(name, kUniformBufferBytes, zeros.data(), GL_DYNAMIC_STORAGE_BIT);
    glBuffers.resize(id);
    // held and next start as zeros of the buffer's own size, matching GL's zeroed storage, so an
    // UpdateBuffer with all-zero bytes never uploads.
    glBuffers[id - 1] = {name, std::vector<uint8_t>(bufferSizes[id - 1], 0), std::vector<uint8_t>(bufferSizes[id - 1], 0)};
    return Checked(name, "constant buffer not created");
  }

  bool OnCreateSampler(uint32_t id) override {
    glSamplers.resize(id);
    glSamplers[id - 1] = MakeSampler(samplers[id - 1]);
    return Checked(glSamplers[id - 1], "sampler not created");
  }

  bool OnCreateShader(uint32_t id, const ShaderCode& code) override {
    const char* source = code.glsl.c_str();
    // Stage 0 compiles as a vertex shader and every other stage as a fragment shader.
    GLuint program = glCreateShaderProgramv(code.stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER,
                                            1, &source);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // glCreateShaderProgramv reports compile errors through the program's link status and info
    // log.
    if (!linked) {
      GLint length = 0;
      glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
      std::string log(std::max(length, 1), '\0');
      glGetProgramInfoLog(program, length, nullptr, log.data());
      glDeleteProgram(program);
      // The GLSL log replaces lastError, and the slot keeps program 0, so DeviceBase returns a
      // null id.
      lastError = "GLSL: " + log;
      program = 0;
    }
    glShaders.resize(id);
    glShaders[id - 1] = {program, code.constantBuffers, code.textures};
    return program != 0;
  }

  void OnReleaseShader(uint32_t id) override {
    GlShader& shader = glShaders[id - 1];
    // The pipeline may still hold the program (GL frees it once detached); the
    // name may be reused by the next program, so the next draw sets the stage again.
    for (Held<GLuint>& program : held.programs)
      if (program.value == shader.program) program.known = false;
    glDeleteProgram(shader.program);
    // The binding lists go too; DeviceBase refuses released shaders, so ApplyShaders does not
    // reach this slot again.
    shader = GlShader{};
  }

  void OnUpdateBuffer(uint32_t id, const void* data) override {
    GlBuffer& b = glBuffers[id - 1];
    // Copies the buffer's recorded size from data; the upload waits for a draw that reads the
    // buffer (Flush).
    std::memcpy(b.next.data(), data, b.next.size());
    b.pending = true;
  }

  void OnCopyResource(uint32_t dest, uint32_t source) override {
    const TextureDesc& d = textures[dest - 1];
    Note("glCopyImageSubData", dest, source);
    // The source's untouched levels are zeroed first, so the copy carries zeros, not undefined
    // texels.
    ClearUntouched(source, 0, d.mipLevels);
    Store(dest);
    // dest's storage is made and every level counted as written, so no later clear zeroes the
    // copied data.
    unclearedLevels[dest - 1] = 0;  // every level and slice is written
    GLenum target = glTextureTargets[dest - 1];
    // Each level is copied with all slices at once; for array and cube targets the depth argument
    // counts layers or faces.
    for (int level = 0; level < d.mipLevels; ++level)
      glCopyImageSubData(glTextures[source - 1], target, level, 0, 0, 0, glTextures[dest - 1], target, level, 0, 0,
                         0, std::max(1, d.width >> level), std::max(1, d.height >> level), d.arraySize);
  }

  void OnGenerateMips(uint32_t view) override {
    // The levels below the view's first are rebuilt whole: only the first needs its zeros.
    const Subresources& range = shaderViews[view - 1].range;
    ClearUntouched(range.texture, range.firstMip, 1);
    Overwritten(range.texture, range.firstMip + 1, range.mipCount - 1);
    // ViewName makes the view and its storage if needed; generation works within the view's
    // levels, rebuilding them from its first.
    glGenerateTextureMipmap(ViewName(view));
  }

  void OnClearRenderTarget(uint32_t view, const float rgba[4]) override {
    FramebufferKey key;
    key.colour[0] = view;
    // A framebuffer holding just this view in slot 0, cached like those for draws.
    GLuint fbo = Framebuffer(key);
    // A clear of a whole level (one slice) writes every texel its zeros would have.
    const Subresources& range = renderTargetViews[view - 1].range;
    // With several slices the clear writes one slice only, so the level's other slices still need
    // their zeros: they are cleared first, then this slice is overwritten.
    if (textures[range.texture - 1].arraySize == 1)
      Overwritten(range.texture, range.firstMip, 1);
    else
      ClearUntouched(range);
    // GL clears honour the colour write mask, so slot 0's mask is opened to all channels and
    // recorded in held.
    SetColourMask(0, 0xF);
    glClearNamedFramebufferfv(fbo, GL_COLOR, 0, rgba);
    Note("glClearNamedFramebufferfv", fbo, Digest(rgba, 16));
  }

  void OnClearDepth(uint32_t view, float depth) override {
    FramebufferKey key;
    key.depth = view;
    GLuint fbo = Framebuffer(key);
    // A depth view spans every slice and the framebuffer attaches it whole, so the clear writes
    // the entire level.
    Overwritten(depthViews[view - 1].range.texture, depthViews[view - 1].range.firstMip, 1);
    // The depth write mask also limits clears, so it is forced on and the change recorded.
    if (held.depthMask.Set(true)) glDepthMask(GL_TRUE), Note("glDepthMask", 0, 1);
    glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depth);
    Note("glClearNamedFramebufferfv", fbo, Digest(&depth, 4));
  }

  void OnDraw(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t startInstance) override {
    FramebufferKey key;
    // Colour slots past colourCount stay 0 in the key.
    for (int i = 0; i < bound.colourCount; ++i) key.colour[i] = bound.colour[i].id;
    // Without the depth test a draw neither reads nor writes its depth output: one
    // that was never used stays out of the framebuffer and costs no memory.
    const bool depthTest = bound.depthState ? depthStates[bound.depthState.id - 1].depthEnable : true;
    // Depth is attached when the test is on, or when its storage already exists; a depth texture
    // never used this way stays unmade.
    if (bound.depth && (depthTest || stored[depthViews[bound.depth.id - 1].texture.id - 1])) key.depth = bound.depth.id;
    GLuint fbo = Framebuffer(key);
    // Reused keys find the cached object, and the bind is skipped when GL already has it.
    if (held.framebuffer.Set(fbo)) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo), Note("glBindFramebuffer", 0, fbo);
    // Each bound colour view's untouched levels get their zeros before the draw, since a draw may
    // write only part of them.
    for (int i = 0; i < bound.colourCount; ++i)
      if (bound.colour[i]) ClearUntouched(renderTargetViews[bound.colour[i].id - 1].range);
    ApplyViewport();
    ApplyRaster();
    ApplyBlend();
    ApplyDepth();
    // Without the depth test a draw neither reads nor writes its depth output.
    if (key.depth && depthTest) ClearUntouched(depthViews[key.depth - 1].range);
    // Last, since it may flush constant buffers and make views and storage just before the draw
    // call.
    ApplyShaders();
    // Always triangle lists from the empty vertex array; startInstance goes through as the base
    // instance.
    glDrawArraysInstancedBaseInstance(GL_TRIANGLES, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertexCount),
                                      static_cast<GLsizei>(instanceCount), startInstance);
    Note("glDrawArraysInstancedBaseInstance", 0, vertexCount);
  }

  void OnPresent() override {
    // An untouched back buffer presents as zeros.
    ClearUntouched(backBuffer.id, 0, 1);
    // Offscreen there is no window to show, so the work is only flushed.
    if (ownWindow) {
      glFlush();
      return;
    }
    int w = 0, h = 0;
    context->DrawableSize(w, h);
    // Destination y runs from h down to 0, flipping the rows because the back buffer's row 0 is
    // the top; nearest filtering when the sizes match, linear when scaling.
    glBlitNamedFramebuffer(presentFramebuffer, 0, 0, 0, screenWidth, screenHeight, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                           w == screenWidth && h == screenHeight ? GL_NEAREST : GL_LINEAR);
    // Drawn on the window after the blit, in drawable pixels.
    if (overlay != nullptr) DrawOverlay(w, h);
    context->Swap();
  }

  bool OnReadTexture(uint32_t id, int mip, int slice, ReadType type, void* out) override {
    const TextureDesc& d = textures[id - 1];
    // Only the level read needs its zeros; its storage is made if it was never used.
    ClearUntouched(id, mip, 1);
    int w = std::max(1, d.width >> mip), h = std::max(1, d.height >> mip);
    size_t texels = size_t(w) * size_t(h);
    // Depth comes back as one float per texel and is spread into RGBA with the depth in red.
    if (d.format == Format::Depth32Float) {
      std::vector<float> depth(texels);
      glGetTextureSubImage(glTextures[id - 1], mip, 0, 0, slice, w, h, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                           static_cast<GLsizei>(texels * 4), depth.data());
      for (size_t i = 0; i < texels; ++i) {
        if (type == ReadType::Float32) {
          float* px = static_cast<float*>(out) + i * 4;
          px[0] = depth[i], px[1] = 0, px[2] = 0, px[3] = 1;
        } else {
          uint8_t* px = static_cast<uint8_t*>(out) + i * 4;
          // 8-bit reads round the clamped depth: 0.5 gives 0.5 * 255 + 0.5 = 128.
          px[0] = static_cast<uint8_t>(std::clamp(depth[i], 0.0f, 1.0f) * 255.0f + 0.5f), px[1] = 0, px[2] = 0,
          px[3] = 255;
        }
      }
    } else {
      bool floats = type == ReadType::Float32;
      // Colour formats convert to the requested type; the byte count is the one ReadTexture
      // checked.
      glGetTextureSubImage(glTextures[id - 1], mip, 0, 0, slice, w, h, 1, GL_RGBA,
                           floats ? GL_FLOAT : GL_UNSIGNED_BYTE, static_cast<GLsizei>(texels * (floats ? 16 : 4)),
                           out);
    }
    // A GL error during the read fails with a message; otherwise the read returns true.
    return glGetError() == GL_NO_ERROR || Fail("texture read failed");
  }

 private:
  // Makes a texture's storage, its levels not yet cleared.
  void Store(uint32_t id) {
    if (stored[id - 1]) return;
    stored[id - 1] = true;
    const TextureDesc& d = textures[id - 1];
    const GLenum format = GlInternalFormat(d.format);
    if (glTextureTargets[id - 1] == GL_TEXTURE_2D_ARRAY)
      glTextureStorage3D(glTextures[id - 1], d.mipLevels, format, d.width, d.height, d.arraySize);
    else
      glTextureStorage2D(glTextures[id - 1], d.mipLevels, format, d.width, d.height);
    // Marks every level as not yet cleared: 15 levels at most (16384 texels) give 0x7FFF, which
    // fits in 16 bits.
    unclearedLevels[id - 1] = static_cast<uint16_t>((1u << d.mipLevels) - 1);
  }

  // The GL view of a shader view, made (with its texture's storage) on first use.
  GLuint ViewName(uint32_t id) {
    GlView& view = glViews[id - 1];
    if (view.name) return view.name;
    const ViewRecord& v = shaderViews[id - 1];
    Store(v.texture.id);
    // glGenTextures, not glCreateTextures: glTextureView needs a name never yet bound to a target,
    // which glCreateTextures would already have done.
    glGenTextures(1, &view.name);
    // The view shares the texture's storage and format, restricted to the view's mips and slices;
    // a cube view takes its six faces from firstSlice.
    glTextureView(view.name, GlViewTarget(v.dimension), glTextures[v.texture.id - 1],
                  GlInternalFormat(textures[v.texture.id - 1].format), v.range.firstMip, v.range.mipCount,
                  v.range.firstSlice, v.range.sliceCount);
    return view.name;
  }

  // Clears to zero the levels of a texture that nothing has used yet.
  void ClearUntouched(uint32_t id, int firstMip, int mipCount) {
    Store(id);
    uint16_t& levels = unclearedLevels[id - 1];
    // The bits of the requested levels that are still uncleared: firstMip 2, mipCount 3 gives
    // 0b11100, ANDed with the texture's mask.
    const uint16_t wanted = static_cast<uint16_t>(((1u << mipCount) - 1) << firstMip) & levels;
    if (wanted == 0) return;
    const bool depth = textures[id - 1].format == Format::Depth32Float;
    for (int level = firstMip; level < firstMip + mipCount; ++level)
      if (wanted & (1u << level)) glClearTexImage(glTextures[id - 1], level, depth ? GL_DEPTH_COMPONENT : GL_RGBA, GL_FLOAT, nullptr);
    // Cleared levels leave the mask, so later calls skip them.
    levels &= static_cast<uint16_t>(~wanted);
  }
  void ClearUntouched(const Subresources& range) { ClearUntouched(range.texture, range.firstMip, range.mipCount); }

  // Levels about to be written whole need no zeros first.
  void Overwritten(uint32_t id, int firstMip, int mipCount) {
    Store(id);
    // Drops the levels from the mask without clearing, and still makes the storage the write
    // needs: firstMip 1, mipCount 3 drops bits 1 to 3.
    unclearedLevels[id - 1] &= static_cast<uint16_t>(~(((1u << mipCount) - 1) << firstMip));
  }

  bool Checked(GLuint name, const char* what) {
    if (glGetError() == GL_NO_ERROR && name != 0) return true;
    // On failure every queued GL error is drained, so a later check does not blame its own call
    // for an older error.
    while (glGetError() != GL_NO_ERROR) {
    }
    return Fail(what);
  }

  GLuint MakeSampler(const SamplerDesc& d) {
    GLuint s = 0;
    glCreateSamplers(1, &s);
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GlMinFilter(d.minFilter, d.mipFilter));
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, d.magFilter == Filter::Point ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GlAddress(d.addressU));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GlAddress(d.addressV));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GlAddress(d.addressW));
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, d.mipLodBias);
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, d.minLod);
    // Both limits at 0 mean unset; only defaultSampler reaches this case, since CreateSampler
    // already turns it into FLT_MAX.
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, d.maxLod == 0 && d.minLod == 0 ? 1000.0f : d.maxLod);
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, d.borderColour);
    // Compare mode makes the sampler return depth-test results, as shadow lookups need; the
    // function comes from the resolved comparisonFunc.
    if (d.comparison) {
      glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      glSamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, GlComparison(d.comparisonFunc));
    }
    // Anisotropy is set only where the driver offers the extension, clamped to 1..16; the
    // extension list is scanned for each such sampler.
    if (d.anisotropic && HasGlExtension("GL_EXT_texture_filter_anisotropic"))
      glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(std::clamp(d.maxAnisotropy, 1, 16)));
    return s;
  }

  // One framebuffer object per set of outputs, made on first use.
  GLuint Framebuffer(const FramebufferKey& key) {
    // A linear search over every key made so far; the cache only grows.
    for (auto& [k, fbo] : framebuffers)
      if (k == key) return fbo;
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    GLenum drawBuffers[kMaxColourOutputs];
    int drawCount = 1;
    drawBuffers[0] = GL_NONE;
    for (int i = 0; i < kMaxColourOutputs; ++i) {
      drawBuffers[i] = GL_NONE;
      // An empty slot keeps GL_NONE, so fragment output i always lands on colour attachment i.
      if (!key.colour[i]) continue;
      Attach(fbo, GL_COLOR_ATTACHMENT0 + i, renderTargetViews[key.colour[i] - 1]);
      drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
      drawCount = i + 1;
    }
    // drawCount runs to the highest attached slot; with no colour outputs it stays 1 with GL_NONE.
    glNamedFramebufferDrawBuffers(fbo, drawCount, drawBuffers);
    if (key.depth) Attach(fbo, GL_DEPTH_ATTACHMENT, depthViews[key.depth - 1]);
    // A framebuffer with no outputs still rasterises (and writes nothing).
    glNamedFramebufferParameteri(fbo, GL_FRAMEBUFFER_DEFAULT_WIDTH, screenWidth);
    glNamedFramebufferParameteri(fbo, GL_FRAMEBUFFER_DEFAULT_HEIGHT, screenHeight);
    framebuffers.emplace_back(key, fbo);
    return fbo;
  }

  void Attach(GLuint fbo, GLenum attachment, const ViewRecord& view) {
    const TextureDesc& t = textures[view.texture.id - 1];
    Store(view.texture.id);
    GLuint name = glTextures[view.texture.id - 1];
    // Colour views of arrays and cubes attach a single layer, the view's slice; depth views and
    // single-slice textures attach the whole level, every layer of a layered depth texture.
    if (t.arraySize > 1 && attachment != GL_DEPTH_ATTACHMENT)
      glNamedFramebufferTextureLayer(fbo, attachment, name, view.range.firstMip, view.range.firstSlice);
    else
      glNamedFramebufferTexture(fbo, attachment, name, view.range.firstMip);
  }

  // The log of GL calls, for tests: what each call acts on and a digest of its values.
  void Note(const char* function, uint32_t target, uint64_t value) {
    if (callLog) callLog->push_back({function, target, value});
  }

  // Sends glEnable or glDisable only when the held value differs; the log records the on/off value
  // under the given name.
  void SetEnabled(GLenum cap, Held<bool>& held, bool on, const char* what) {
    if (!held.Set(on)) return;
    on ? glEnable(cap) : glDisable(cap);
    Note(what, 0, on);
  }

  void SetColourMask(int i, uint8_t mask) {
    if (!held.colourMask[i].Set(mask)) return;
    // Bit 0 is red, 1 green, 2 blue, 3 alpha.
    glColorMaski(i, (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    Note("glColorMaski", i, mask);
  }

  void ApplyViewport() {
    const Viewport& v = bound.viewport;
    // Before SetViewport this is the zero rectangle stored by the DeviceBase constructor.
    const Float4 rect = {v.topLeftX, v.topLeftY, v.width, v.height};
    if (held.viewport.Set(rect)) {
      glViewportIndexedf(0, rect[0], rect[1], rect[2], rect[3]);
      Note("glViewportIndexedf", 0, Digest(rect.data(), sizeof rect));
    }
    const std::array<double, 2> range = {v.minDepth, v.maxDepth};
    // The depth range is held apart from the rectangle, so each is resent only when it changes.
    if (held.depthRange.Set(range)) {
      glDepthRangeIndexed(0, range[0], range[1]);
      Note("glDepthRangeIndexed", 0, Digest(range.data(), sizeof range));
    }
  }

  void ApplyRaster() {
    // Id 0 means no raster state, so Direct3D's defaults apply.
    const RasterDesc r = bound.raster ? rasterStates[bound.raster.id - 1] : DefaultRaster();
    SetEnabled(GL_CULL_FACE, held.cullFaceEnabled, r.cullMode != CullMode::None, "glEnable(GL_CULL_FACE)");
    // The face is resent only while culling is on; held keeps the last face through a stretch with
    // culling off.
    if (r.cullMode != CullMode::None) {
      const GLenum face = r.cullMode == CullMode::Front ? GL_FRONT : GL_BACK;
      if (held.cullFace.Set(face)) glCullFace(face), Note("glCullFace", 0, face);
    }
    const GLenum front = r.frontCounterClockwise ? GL_CCW : GL_CW;
    if (held.frontFace.Set(front)) glFrontFace(front), Note("glFrontFace", 0, front);
    SetEnabled(GL_DEPTH_CLAMP, held.depthClamp, r.depthClipDisabled, "glEnable(GL_DEPTH_CLAMP)");
    const GLenum fill = r.fillMode == FillMode::Wireframe ? GL_LINE : GL_FILL;
    if (held.polygonMode.Set(fill)) glPolygonMode(GL_FRONT_AND_BACK, fill), Note("glPolygonMode", 0, fill);
    // Polygon offset is on only when some bias is non-zero; with it off the bias values are not
    // resent and held keeps the last ones.
    const bool offset = r.depthBias != 0 || r.slopeScaledDepthBias != 0;
    SetEnabled(GL_POLYGON_OFFSET_FILL, held.polygonOffsetEnabled, offset, "glEnable(GL_POLYGON_OFFSET_FILL)");
    // GL's factor is the slope-scaled bias, its units the constant bias, and its clamp the bias
    // clamp.
    const std::array<float, 3> bias = {r.slopeScaledDepthBias, static_cast<float>(r.depthBias), r.depthBiasClamp};
    if (offset && held.polygonOffset.Set(bias)) {
      glPolygonOffsetClamp(bias[0], bias[1], bias[2]);
      Note("glPolygonOffsetClamp", 0, Digest(bias.data(), sizeof bias));
    }
  }

  void ApplyBlend() {
    const BlendDesc* desc = bound.blend ? &blendStates[bound.blend.id - 1] : nullptr;
    // With no stage-1 shader every colour mask goes to 0, so nothing reaches the colour outputs.
    bool noPixelShader = !bound.stages[1].shader;  // depth-only drawing writes no colour
    // All kMaxColourOutputs slots are set, bound or not, each from its own entry of the state.
    for (int i = 0; i < kMaxColourOutputs; ++i) {
      const RenderTargetBlendDesc b = desc ? desc->renderTarget[i] : DefaultBlend();
      if (held.blendEnabled[i].Set(b.blendEnable)) {
        b.blendEnable ? glEnablei(GL_BLEND, i) : glDisablei(GL_BLEND, i);
        Note("glEnablei(GL_BLEND)", i, b.blendEnable);
      }
      const std::array<GLenum, 4> func = {GlBlend(b.srcBlend), GlBlend(b.destBlend), GlBlend(b.srcBlendAlpha),
                                          GlBlend(b.destBlendAlpha)};
      if (held.blendFunc[i].Set(func)) {
        glBlendFuncSeparatei(i, func[0], func[1], func[2], func[3]);
        Note("glBlendFuncSeparatei", i, Digest(func.data(), sizeof func));
      }
      const std::array<GLenum, 2> equation = {GlBlendOp(b.blendOp), GlBlendOp(b.blendOpAlpha)};
      if (held.blendEquation[i].Set(equation)) {
        glBlendEquationSeparatei(i, equation[0], equation[1]);
        Note("glBlendEquationSeparatei", i, Digest(equation.data(), sizeof equation));
      }
      SetColourMask(i, noPixelShader ? 0 : b.writeMask);
    }
    // The blend colour is sent whether or not any target's factors use it.
    const Float4 factor = {bound.blendFactor[0], bound.blendFactor[1], bound.blendFactor[2], bound.blendFactor[3]};
    if (held.blendColour.Set(factor)) {
      glBlendColor(factor[0], factor[1], factor[2], factor[3]);
      Note("glBlendColor", 0, Digest(factor.data(), sizeof factor));
    }
  }

  void ApplyDepth() {
    const DepthStencilDesc d = bound.depthState ? depthStates[bound.depthState.id - 1] : DefaultDepth();
    SetEnabled(GL_DEPTH_TEST, held.depthTest, d.depthEnable, "glEnable(GL_DEPTH_TEST)");
    const GLenum func = GlComparison(d.depthFunc);
    if (held.depthFunc.Set(func)) glDepthFunc(func), Note("glDepthFunc", 0, func);
    if (held.depthMask.Set(d.depthWrite)) glDepthMask(d.depthWrite ? GL_TRUE : GL_FALSE), Note("glDepthMask", 0, d.depthWrite);
    SetEnabled(GL_STENCIL_TEST, held.stencilTest, d.stencilEnable, "glEnable(GL_STENCIL_TEST)");
    // With the stencil test off the face settings are not sent, and held keeps whatever GL last
    // had.
    if (!d.stencilEnable) return;
    const StencilFaceDesc* faces[2] = {&d.frontFace, &d.backFace};
    for (int f = 0; f < 2; ++f) {
      const GLenum face = f == 0 ? GL_FRONT : GL_BACK;
      // The reference comes from SetDepthState, not the state object, and sits in the held entry,
      // so a new reference resends the function.
      const std::array<GLuint, 3> function = {GlComparison(faces[f]->func), bound.stencilRef, d.stencilReadMask};
      if (held.stencilFunc[f].Set(function)) {
        glStencilFuncSeparate(face, function[0], static_cast<GLint>(function[1]), function[2]);
        Note("glStencilFuncSeparate", face, Digest(function.data(), sizeof function));
      }
      const std::array<GLenum, 3> ops = {GlStencilOp(faces[f]->failOp), GlStencilOp(faces[f]->depthFailOp),
                                         GlStencilOp(faces[f]->passOp)};
      if (held.stencilOp[f].Set(ops)) {
        glStencilOpSeparate(face, ops[0], ops[1], ops[2]);
        Note("glStencilOpSeparate", face, Digest(ops.data(), sizeof ops));
      }
    }
    if (held.stencilMask.Set(d.stencilWriteMask)) glStencilMask(d.stencilWriteMask), Note("glStencilMask", 0, d.stencilWriteMask);
  }

  // Sends a constant buffer's waiting bytes, when they differ from what GL holds.
  void Flush(GlBuffer& b) {
    // Nothing waiting: GL already holds the latest bytes.
    if (!b.pending) return;
    b.pending = false;
    // Bytes equal to what GL holds cost no upload, though pending is still cleared.
    if (b.next == b.held) return;
    glNamedBufferSubData(b.name, 0, static_cast<GLsizeiptr>(b.next.size()), b.next.data());
    Note("glNamedBufferSubData", b.name, Digest(b.next.data(), b.next.size()));
    b.held = b.next;
  }

  void ApplyShaders() {
    for (int s = 0; s < kStageCount; ++s) {
      const StageBindings& stage = bound.stages[s];
      // Stage 0 goes to the pipeline's vertex stage and any other to its fragment stage; an empty
      // stage sets program 0.
      const GlShader* shader = stage.shader ? &glShaders[stage.shader.id - 1] : nullptr;
      GLuint program = shader ? shader->program : 0;
      if (held.programs[s].Set(program)) {
        glUseProgramStages(pipeline, s == 0 ? GL_VERTEX_SHADER_BIT : GL_FRAGMENT_SHADER_BIT, program);
        Note("glUseProgramStages", s, program);
      }
      if (!shader) continue;
      for (const ConstantBufferBinding& cb : shader->constantBuffers) {
        // Slots beyond the table and unbound slots read the zero buffer.
        BufferId id = cb.slot < kMaxConstantBuffers ? stage.constantBuffers[cb.slot] : BufferId{};
        GLuint name = zeroBuffer;
        if (id) {
          // Only buffers a bound program reads are flushed, at the draw that reads them.
          Flush(glBuffers[id.id - 1]);
          name = glBuffers[id.id - 1].name;
        }
        if (held.uniformBuffers[cb.glBinding].Set(name)) {
          glBindBufferBase(GL_UNIFORM_BUFFER, cb.glBinding, name);
          Note("glBindBufferBase", cb.glBinding, name);
        }
      }
      for (const TextureBinding& tb : shader->textures) {
        ShaderViewId view = stage.views[tb.textureSlot];
        GLuint texture = 0;
        // A view binds only to a binding of the same kind; otherwise, or when the slot is empty,
        // the binding reads the matching null texture.
        if (view && glViews[view.id - 1].kind == tb.kind) {
          ClearUntouched(shaderViews[view.id - 1].range);
          texture = ViewName(view.id);
        } else {
          // Comparison bindings of 2D kind get the depth null texture instead.
          texture = tb.comparison && tb.kind == TextureKind::Tex2D ? nullShadowTexture : nullTextures[static_cast<int>(tb.kind)];
        }
        GLuint sampler = 0;
        // A negative samplerSlot binds sampler 0, leaving the texture's own sampling parameters in
        // force.
        if (tb.samplerSlot >= 0) {
          SamplerId id = tb.samplerSlot < kMaxSamplers ? stage.samplers[tb.samplerSlot] : SamplerId{};
          sampler = id ? glSamplers[id.id - 1] : defaultSampler;
        }
        if (held.unitTextures[tb.unit].Set(texture)) glBindTextureUnit(tb.unit, texture), Note("glBindTextureUnit", tb.unit, texture);
        if (held.unitSamplers[tb.unit].Set(sampler)) glBindSampler(tb.unit, sampler), Note("glBindSampler", tb.unit, sampler);
      }
    }
  }

  void DrawOverlay(int w, int h) {
    // The window framebuffer and an open colour mask are set for the overlay without being
    // recorded, since held is reset right after.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    overlay(overlayContext, w, h);
    // The overlay may have changed any state: nothing GL holds is known any more,
    // so the next draw sends all it needs.
    held = HeldState{};
  }

 public:
  // Called by OnPresent after the blit with overlayContext and the drawable size; CreateGlDevice
  // sets both from DeviceDesc.
  void (*overlay)(void*, int, int) = nullptr;
  void* overlayContext = nullptr;

 private:
  std::unique_ptr<GlContext> context;
  bool ownWindow;  // offscreen: a hidden window of the context's own, never shown
  GLuint vao = 0;
  GLuint pipeline = 0;
  GLuint zeroBuffer = 0;
  GLuint nullTextures[4] = {};
  GLuint nullShadowTexture = 0;
  GLuint defaultSampler = 0;
  GLuint presentFramebuffer = 0;
  std::vector<GLuint> glTextures;
  // The GL target of each texture, chosen at creation.
  std::vector<GLenum> glTextureTargets;
  std::vector<uint16_t> unclearedLevels;  // per texture, bit k: level k not yet cleared
  std::vector<bool> stored;               // per texture: its storage exists
  std::vector<GlView> glViews;
  std::vector<GlBuffer> glBuffers;
  std::vector<GLuint> glSamplers;
  std::vector<GlShader> glShaders;
  // The cache Framebuffer searches; entries are only added.
  std::vector<std::pair<FramebufferKey, GLuint>> framebuffers;
  HeldState held;
  // Borrowed from DeviceDesc; null turns logging off.
  std::vector<GlCall>* callLog;
};

}  // namespace

// Makes the context first, settles the size, then starts the device; any failure returns null with
// the reason in *error when error is given.
std::unique_ptr<GraphicsDevice> CreateGlDevice(const DeviceDesc& desc, std::string* error) {
  std::string ignored;
  // A null error is pointed at a local string so later code can always write to it.
  if (!error) error = &ignored;
  // A software driver builds each frame's work (megabytes of binned triangles)
  // in heap memory it frees at the end of the frame. Handed back to the system
  // each time, those pages are faulted in afresh every frame (thousands of
  // faults a frame); kept, they are reused. The peak stays the same.
#ifdef M_TRIM_THRESHOLD  // glibc's setting; other C libraries keep their own ways
  mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
#endif
  const bool ownWindow = desc.window == nullptr;
  std::unique_ptr<GlContext> context = CreateGlContext(desc.window, error);
  if (!context) return nullptr;
  int width = desc.width, height = desc.height;
  // A non-positive width or height takes both from the fallback: 1280x720 offscreen, the drawable
  // size on a window.
  if (width <= 0 || height <= 0) {
    if (ownWindow) {
      width = kOffscreenWidth, height = kOffscreenHeight;
    } else {
      context->DrawableSize(width, height);
    }
  }
  // Interval 1 waits for the vertical blank at Swap and noVsync turns that off; offscreen devices
  // never swap.
  if (!ownWindow) context->SetSwapInterval(desc.noVsync ? 0 : 1);
  auto device = std::make_unique<GlDevice>(std::move(context), ownWindow, width, height, desc.glCallLog);
  // Set before Start; only OnPresent calls the overlay.
  device->overlay = desc.overlay;
  device->overlayContext = desc.overlayContext;
  if (!device->Start(error)) return nullptr;
  return device;
}

}  // namespace fx::platform::gfx
