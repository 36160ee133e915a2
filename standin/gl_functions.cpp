/*
 * Fetches the OES entry points through SDL into a process-wide table, published only when each of
 * them was found. The table's framebuffer bind is replaced by a wrapper that turns one chosen name
 * into the window's framebuffer, so callers must bind through the table for the alias to work.
 */
#include "standin/gl_functions.h"

#include <SDL.h>

namespace standin {

namespace {
GlFunctions gTable;
bool gLoaded = false;
PFNGLBINDFRAMEBUFFEROESPROC gDriverBindFramebuffer = nullptr;
GLuint gWindowFramebufferAlias = 0;

// Binding the alias binds the window's own framebuffer.
void GL_APIENTRY BindFramebufferThroughAlias(GLenum target, GLuint name) {
  // With 5 as the alias, binding 5 reaches the driver as 0 and binding 7 stays 7.
  gDriverBindFramebuffer(target, name != 0 && name == gWindowFramebufferAlias ? 0 : name);
}

template <typename T>
bool Fetch(T& slot, const char* name) {
  slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
  return slot != nullptr;
}
}  // namespace

bool glLoadFunctions() {
  if (gLoaded) return true;
  // Filled locally, so a failure leaves the shared table null and a later call tries again.
  GlFunctions t;
  bool ok = Fetch(t.genFramebuffers, "glGenFramebuffersOES");
  ok = Fetch(t.deleteFramebuffers, "glDeleteFramebuffersOES") && ok;
  ok = Fetch(t.bindFramebuffer, "glBindFramebufferOES") && ok;
  ok = Fetch(t.framebufferTexture2D, "glFramebufferTexture2DOES") && ok;
  ok = Fetch(t.framebufferRenderbuffer, "glFramebufferRenderbufferOES") && ok;
  ok = Fetch(t.checkFramebufferStatus, "glCheckFramebufferStatusOES") && ok;
  ok = Fetch(t.genRenderbuffers, "glGenRenderbuffersOES") && ok;
  ok = Fetch(t.deleteRenderbuffers, "glDeleteRenderbuffersOES") && ok;
  ok = Fetch(t.bindRenderbuffer, "glBindRenderbufferOES") && ok;
  ok = Fetch(t.renderbufferStorage, "glRenderbufferStorageOES") && ok;
  ok = Fetch(t.drawTexi, "glDrawTexiOES") && ok;
  if (!ok) return false;
  // The entry points belong to the driver, not to one context: keep them for the process.
  gDriverBindFramebuffer = t.bindFramebuffer;
  // The driver's own pointer has to be saved first, or the wrapper would end up calling itself.
  t.bindFramebuffer = BindFramebufferThroughAlias;
  gTable = t;
  gLoaded = true;
  return true;
}

const GlFunctions& glFunctions() {
  return gTable;
}

void glAliasWindowFramebuffer(GLuint name) {
  // Takes effect at the next bind; the current binding is not touched.
  gWindowFramebufferAlias = name;
}

void glSetEdgeClampedFilter(GLint filter) {
  // GL's default minifying filter wants mipmaps, and a texture with only level 0 would be
  // incomplete under it.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace standin
