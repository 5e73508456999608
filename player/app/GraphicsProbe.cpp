#include "player/app/GraphicsProbe.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>
#include <cctype>

namespace graphics_probe {

std::string OpenGlRenderer() {
  QOffscreenSurface surface;
  surface.create();
  if (!surface.isValid()) return std::string();
  QOpenGLContext context;
  if (!context.create() || !context.makeCurrent(&surface)) return std::string();
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  std::string renderer = name ? name : "";
  context.doneCurrent();
  return renderer;
}

bool IsSoftwareRenderer(const std::string& renderer) {
  if (renderer.empty()) return true;
  std::string lower = renderer;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* cpu : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer"})
    if (lower.find(cpu) != std::string::npos) return true;
  return false;
}

}  // namespace graphics_probe
