// Xlib and GLX, loaded at run time (dlopen) so that a player links neither:
// a desktop has both (libX11.so.6, and libGL.so.1 from its GL driver), and a
// machine without them gets the player's own message instead of the loader's.
// Types and constants come from the system's headers; the entry points from
// one table. Symbols are looked up in the global scope after loading, so that
// a tracer preloaded into the player (apitrace) sees the calls.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include <string>

namespace fx::platform::x11 {

#define FX_X11_FUNCTIONS(X)                                                                               \
  X(Display*, XOpenDisplay, (const char*))                                                               \
  X(int, XCloseDisplay, (Display*))                                                                      \
  X(int, XPending, (Display*))                                                                           \
  X(int, XNextEvent, (Display*, XEvent*))                                                                \
  X(::Window, XCreateWindow, (Display*, ::Window, int, int, unsigned, unsigned, unsigned, int, unsigned,     \
                            Visual*, unsigned long, XSetWindowAttributes*))                              \
  X(::Window, XCreateSimpleWindow, (Display*, ::Window, int, int, unsigned, unsigned, unsigned, unsigned long, \
                                  unsigned long))                                                        \
  X(int, XDestroyWindow, (Display*, ::Window))                                                             \
  X(Colormap, XCreateColormap, (Display*, ::Window, Visual*, int))                                         \
  X(int, XMapRaised, (Display*, ::Window))                                                                 \
  X(int, XStoreName, (Display*, ::Window, const char*))                                                    \
  X(Atom, XInternAtom, (Display*, const char*, Bool))                                                    \
  X(Status, XSetWMProtocols, (Display*, ::Window, Atom*, int))                                             \
  X(int, XChangeProperty, (Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int))           \
  X(int, XSelectInput, (Display*, ::Window, long))                                                         \
  X(KeySym, XLookupKeysym, (XKeyEvent*, int))                                                            \
  X(KeyCode, XKeysymToKeycode, (Display*, KeySym))                                                       \
  X(int, XQueryKeymap, (Display*, char*))                                                                \
  X(Pixmap, XCreateBitmapFromData, (Display*, Drawable, const char*, unsigned, unsigned))                \
  X(Cursor, XCreatePixmapCursor, (Display*, Pixmap, Pixmap, XColor*, XColor*, unsigned, unsigned))       \
  X(int, XDefineCursor, (Display*, ::Window, Cursor))                                                      \
  X(int, XFreePixmap, (Display*, Pixmap))                                                                \
  X(Status, XGetWindowAttributes, (Display*, ::Window, XWindowAttributes*))                                \
  X(int, XFlush, (Display*))                                                                             \
  X(int, XSync, (Display*, Bool))                                                                        \
  X(int, XFree, (void*))                                                                                 \
  X(XErrorHandler, XSetErrorHandler, (XErrorHandler))                                                    \
  X(XFontStruct*, XLoadQueryFont, (Display*, const char*))                                               \
  X(int, XFreeFont, (Display*, XFontStruct*))                                                            \
  X(GC, XCreateGC, (Display*, Drawable, unsigned long, XGCValues*))                                      \
  X(int, XFreeGC, (Display*, GC))                                                                        \
  X(int, XDrawString, (Display*, Drawable, GC, int, int, const char*, int))                              \
  X(int, XSetTransientForHint, (Display*, ::Window, ::Window))                                               \
  X(int, XResizeWindow, (Display*, ::Window, unsigned, unsigned))                                        \
  X(Bool, XCheckTypedWindowEvent, (Display*, ::Window, int, XEvent*))

#define FX_GLX_FUNCTIONS(X)                                                                     \
  X(__GLXextFuncPtr, glXGetProcAddressARB, (const GLubyte*))                                   \
  X(GLXFBConfig*, glXChooseFBConfig, (Display*, int, const int*, int*))                        \
  X(XVisualInfo*, glXGetVisualFromFBConfig, (Display*, GLXFBConfig))                           \
  X(Bool, glXMakeContextCurrent, (Display*, GLXDrawable, GLXDrawable, GLXContext))             \
  X(void, glXSwapBuffers, (Display*, GLXDrawable))                                             \
  X(void, glXDestroyContext, (Display*, GLXContext))

struct Api {
#define FX_X11_MEMBER(result, name, params) result(*name) params = nullptr;
  FX_X11_FUNCTIONS(FX_X11_MEMBER)
  FX_GLX_FUNCTIONS(FX_X11_MEMBER)
#undef FX_X11_MEMBER
};

// Xlib loaded (once per process); null, with the reason in *error, when it is
// not there. LoadGlx adds GLX from the GL driver's libGL.
const Api* LoadX11(std::string* error);
const Api* LoadGlx(std::string* error);

}  // namespace fx::platform::x11
