// The OpenGL functions the device calls, loaded at run time from the driver
// (no loader library): types and constants come from Khronos' glcorearb.h, the
// entry points from a table filled by LoadGl through the window layer's
// GetProcAddress. Every other file that calls GL includes this header; the
// names stay GL's own (glClear is a macro for the table's entry).
#pragma once

#include <string>

#include "platform/gfx/gl_context.h"

#include <GL/glcorearb.h>

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
// Defined only when glcorearb.h lacks it, so MakeSampler can name the anisotropy parameter; it is
// sent only after HasGlExtension finds the anisotropic filtering extension, so a driver without
// that extension never receives it.
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif

// Every GL function fx calls: its pointer type and name.
#define FX_GL_FUNCTIONS(X)                                                        \
  X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                                    \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                  \
  X(PFNGLBINDPROGRAMPIPELINEPROC, glBindProgramPipeline)                          \
  X(PFNGLBINDSAMPLERPROC, glBindSampler)                                          \
  X(PFNGLBINDTEXTUREUNITPROC, glBindTextureUnit)                                  \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                  \
  X(PFNGLBLENDCOLORPROC, glBlendColor)                                            \
  X(PFNGLBLENDEQUATIONSEPARATEIPROC, glBlendEquationSeparatei)                    \
  X(PFNGLBLENDFUNCSEPARATEIPROC, glBlendFuncSeparatei)                            \
  X(PFNGLBLITNAMEDFRAMEBUFFERPROC, glBlitNamedFramebuffer)                        \
  X(PFNGLCLEARNAMEDFRAMEBUFFERFVPROC, glClearNamedFramebufferfv)                  \
  X(PFNGLCLEARTEXIMAGEPROC, glClearTexImage)                                      \
  X(PFNGLCLIPCONTROLPROC, glClipControl)                                          \
  X(PFNGLCOLORMASKIPROC, glColorMaski)                                            \
  X(PFNGLCOPYIMAGESUBDATAPROC, glCopyImageSubData)                                \
  X(PFNGLCREATEBUFFERSPROC, glCreateBuffers)                                      \
  X(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers)                            \
  X(PFNGLCREATEPROGRAMPIPELINESPROC, glCreateProgramPipelines)                    \
  X(PFNGLCREATESAMPLERSPROC, glCreateSamplers)                                    \
  X(PFNGLCREATESHADERPROGRAMVPROC, glCreateShaderProgramv)                        \
  X(PFNGLCREATETEXTURESPROC, glCreateTextures)                                    \
  X(PFNGLCREATEVERTEXARRAYSPROC, glCreateVertexArrays)                            \
  X(PFNGLCULLFACEPROC, glCullFace)                                                \
  X(PFNGLDEBUGMESSAGECALLBACKPROC, glDebugMessageCallback)                        \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                      \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                              \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                              \
  X(PFNGLDEPTHRANGEINDEXEDPROC, glDepthRangeIndexed)                              \
  X(PFNGLDISABLEPROC, glDisable)                                                  \
  X(PFNGLDISABLEIPROC, glDisablei)                                                \
  X(PFNGLDRAWARRAYSINSTANCEDBASEINSTANCEPROC, glDrawArraysInstancedBaseInstance)  \
  X(PFNGLENABLEPROC, glEnable)                                                    \
  X(PFNGLENABLEIPROC, glEnablei)                                                  \
  X(PFNGLFINISHPROC, glFinish)                                                    \
  X(PFNGLFLUSHPROC, glFlush)                                                      \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                              \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                                          \
  X(PFNGLGENERATETEXTUREMIPMAPPROC, glGenerateTextureMipmap)                      \
  X(PFNGLGETERRORPROC, glGetError)                                                \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                          \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                              \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                        \
  X(PFNGLGETSTRINGIPROC, glGetStringi)                                            \
  X(PFNGLGETTEXTURESUBIMAGEPROC, glGetTextureSubImage)                            \
  X(PFNGLNAMEDBUFFERSTORAGEPROC, glNamedBufferStorage)                            \
  X(PFNGLNAMEDBUFFERSUBDATAPROC, glNamedBufferSubData)                            \
  X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERSPROC, glNamedFramebufferDrawBuffers)          \
  X(PFNGLNAMEDFRAMEBUFFERPARAMETERIPROC, glNamedFramebufferParameteri)            \
  X(PFNGLNAMEDFRAMEBUFFERREADBUFFERPROC, glNamedFramebufferReadBuffer)            \
  X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, glNamedFramebufferTexture)                  \
  X(PFNGLNAMEDFRAMEBUFFERTEXTURELAYERPROC, glNamedFramebufferTextureLayer)        \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                          \
  X(PFNGLPOLYGONMODEPROC, glPolygonMode)                                          \
  X(PFNGLPOLYGONOFFSETCLAMPPROC, glPolygonOffsetClamp)                            \
  X(PFNGLPROVOKINGVERTEXPROC, glProvokingVertex)                                  \
  X(PFNGLREADBUFFERPROC, glReadBuffer)                                            \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                            \
  X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf)                              \
  X(PFNGLSAMPLERPARAMETERFVPROC, glSamplerParameterfv)                            \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                              \
  X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate)                          \
  X(PFNGLSTENCILMASKPROC, glStencilMask)                                          \
  X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)                              \
  X(PFNGLTEXTURESTORAGE2DPROC, glTextureStorage2D)                                \
  X(PFNGLTEXTURESTORAGE3DPROC, glTextureStorage3D)                                \
  X(PFNGLTEXTUREVIEWPROC, glTextureView)                                          \
  X(PFNGLUSEPROGRAMSTAGESPROC, glUseProgramStages)                                \
  X(PFNGLVIEWPORTINDEXEDFPROC, glViewportIndexedf)

namespace fx::platform::gfx::gl {
// Declares one function pointer per listed entry inside fx::platform::gfx::gl, typed by
// glcorearb.h's PFN...PROC typedefs, so every call is checked against GL's own signature.
// gl_api.cpp defines them all as null and LoadGl fills them, so GL may be called only after LoadGl
// has succeeded on a current context.
#define FX_GL_DECLARE(type, name) extern type name;
// Adding a GL function the device calls takes one more X line in FX_GL_FUNCTIONS: the same list
// expands here, in the definitions, in LoadGl's loading and in the aliases below. LoadGl then
// requires it of every driver, so a function outside the OpenGL 4.5 core makes the device refuse
// to start where the driver lacks it.
FX_GL_FUNCTIONS(FX_GL_DECLARE)
#undef FX_GL_DECLARE
}  // namespace fx::platform::gfx::gl

// A using-declaration per entry puts the pointer into the global namespace under GL's own name, so
// calling code reads as plain GL while going through the table. This relies on glcorearb.h being
// included without its prototypes, which it declares only when GL_GLEXT_PROTOTYPES is defined;
// with them each name would be declared twice.
#define FX_GL_ALIAS(type, name) using ::fx::platform::gfx::gl::name;
// Only listed names exist as callables, so a GL function missing from the list fails to compile
// instead of calling an entry that was never loaded.
FX_GL_FUNCTIONS(FX_GL_ALIAS)
#undef FX_GL_ALIAS

namespace fx::platform::gfx {

// Fills the table from lookup with a context current. False, naming what is
// missing in *error, when an entry point is absent or the context is older
// than OpenGL 4.5; the device then refuses to start.
bool LoadGl(GlProcLookup lookup, std::string* error);
// Whether the current context offers an extension (after LoadGl).
bool HasGlExtension(const char* name);

}  // namespace fx::platform::gfx
