/*
 * Builds a window, surface, pixel format and current GL context in that order, stopping at the
 * first failure; the destructor then undoes whatever part was reached, in reverse.
 */
#include "Platform/Platform.h"

#include <GL/gl.h>

namespace Platform {

TGLWindowContext::TGLWindowContext(const char* className, int width, int height, int colourBits)
    : ClassName(className) {
  Registered = RegisterWindowClass(ThisModule(), ClassName, DefaultWindowProc);
  if (!Registered) return;
  Window = CreateAppWindow(ClassName, ClassName, width, height, TWindowStyle::Framed);
  if (Window == nullptr) return;
  Surface = GetWindowSurface(Window);
  TPixelFormat format;
  if (Surface == nullptr || !ChoosePixelFormat(Surface, colourBits, format) || !SetPixelFormat(Surface, format)) return;
  TGLContext* context = CreateGLContext(Surface);
  if (context == nullptr) return;
  if (!MakeGLContextCurrent(Surface, context)) {
    DeleteGLContext(context);
    return;
  }
  // Stored only once the context is current, so Ready() stays false after a failure at any earlier
  // step.
  Context = context;
  glViewport(0, 0, width, height);
}

TGLWindowContext::~TGLWindowContext() {
  if (Context != nullptr) {
    ReleaseCurrentGLContext();
    DeleteGLContext(Context);
  }
  if (Surface != nullptr) ReleaseWindowSurface(Window, Surface);
  if (Window != nullptr) DestroyAppWindow(Window);
  // The name is kept as a pointer, so the caller's string must outlive this object.
  if (Registered) UnregisterWindowClass(ThisModule(), ClassName);
}

}  // namespace Platform
