// EGL 1.x for OpenGL ES 1.1 rendering into the one window. Not a driver: a
// thin layer over the GL view. These definitions stand apart from the
// system's EGL (which SDL loads at run time): the symbols are kept hidden so
// that neither side can bind to the other's.
#pragma once

#include <cstdint>

#include "platform/kd_window.h"

typedef int32_t EGLint;
typedef unsigned int EGLBoolean;
typedef void* EGLDisplay;
typedef void* EGLConfig;
typedef void* EGLSurface;
typedef void* EGLContext;
typedef KDWindow* EGLNativeWindowType;
typedef void* EGLNativeDisplayType;

#define KD_EGL_API __attribute__((visibility("hidden")))

#ifndef EGL_FALSE
#define EGL_FALSE 0
#define EGL_TRUE 1
#define EGL_SUCCESS 0x3000
#define EGL_BUFFER_SIZE 0x3020
#define EGL_ALPHA_SIZE 0x3021
#define EGL_BLUE_SIZE 0x3022
#define EGL_GREEN_SIZE 0x3023
#define EGL_RED_SIZE 0x3024
#define EGL_DEPTH_SIZE 0x3025
#define EGL_SURFACE_TYPE 0x3033
#define EGL_NONE 0x3038
#define EGL_VENDOR 0x3053
#define EGL_VERSION 0x3054
#define EGL_EXTENSIONS 0x3055
#define EGL_HEIGHT 0x3056
#define EGL_WIDTH 0x3057
#define EGL_CLIENT_APIS 0x308D
#define EGL_WINDOW_BIT 0x0004
#define EGL_DONT_CARE ((EGLint)-1)
#define EGL_DEFAULT_DISPLAY ((EGLNativeDisplayType)0)
#define EGL_NO_CONTEXT ((EGLContext)0)
#define EGL_NO_DISPLAY ((EGLDisplay)0)
#define EGL_NO_SURFACE ((EGLSurface)0)
#endif

KD_EGL_API EGLDisplay eglGetDisplay(EGLNativeDisplayType display);
KD_EGL_API EGLBoolean eglInitialize(EGLDisplay display, EGLint* major, EGLint* minor);
KD_EGL_API EGLBoolean eglTerminate(EGLDisplay display);
KD_EGL_API EGLint eglGetError();
KD_EGL_API const char* eglQueryString(EGLDisplay display, EGLint name);
KD_EGL_API EGLBoolean eglGetConfigs(EGLDisplay display, EGLConfig* configs, EGLint size, EGLint* count);
KD_EGL_API EGLBoolean eglChooseConfig(EGLDisplay display, const EGLint* attributes, EGLConfig* configs,
                                      EGLint size, EGLint* count);
KD_EGL_API EGLBoolean eglGetConfigAttrib(EGLDisplay display, EGLConfig config, EGLint attribute,
                                         EGLint* value);
KD_EGL_API EGLSurface eglCreateWindowSurface(EGLDisplay display, EGLConfig config, EGLNativeWindowType window,
                                             const EGLint* attributes);
KD_EGL_API EGLBoolean eglDestroySurface(EGLDisplay display, EGLSurface surface);
KD_EGL_API EGLBoolean eglQuerySurface(EGLDisplay display, EGLSurface surface, EGLint attribute,
                                      EGLint* value);
KD_EGL_API EGLContext eglCreateContext(EGLDisplay display, EGLConfig config, EGLContext share,
                                       const EGLint* attributes);
KD_EGL_API EGLBoolean eglDestroyContext(EGLDisplay display, EGLContext context);
KD_EGL_API EGLBoolean eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read,
                                     EGLContext context);
KD_EGL_API EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface);
KD_EGL_API EGLBoolean eglSwapInterval(EGLDisplay display, EGLint interval);

// Forgets the surface of a window that is being destroyed.
void eglWindowDestroyed(KDWindow* window);
