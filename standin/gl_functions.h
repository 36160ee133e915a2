// GL ES 1.1 entry points that the system's GL ES library does not export
// (the OES framebuffer objects and the draw-texture call). They are fetched
// once, after a context is current, through SDL's loader.
#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

namespace standin {

struct GlFunctions {
  PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;
  PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;
  PFNGLDRAWTEXIOESPROC drawTexi = nullptr;
};

// Loads the table once a context is current; false when an entry is missing.
bool glLoadFunctions();
// The loaded table (all null before glLoadFunctions succeeded).
const GlFunctions& glFunctions();

// From now on the table's bindFramebuffer binds the window's own framebuffer
// (0) when asked for `name`; 0 ends that. The GL view draws straight into the
// window this way while the name its callers know stays reserved.
void glAliasWindowFramebuffer(GLuint name);

// Sets the bound texture's filter both ways and clamps it at its edges (a
// texture drawn whole onto the window).
void glSetEdgeClampedFilter(GLint filter);

}  // namespace standin
