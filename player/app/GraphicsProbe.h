// Whether this machine draws OpenGL on a GPU. Where it has none (a virtual machine, a
// remote X display, a desktop without a driver for its card), Mesa and others hand out a
// rasteriser that runs on the CPU under the same interface; a program can only tell them
// apart by the renderer's name.
#pragma once
#include <string>

namespace graphics_probe {

// The renderer name of an OpenGL context made for the purpose and dropped again; "" when
// no context can be made. Needs the application object.
std::string OpenGlRenderer();

// True for an empty name (no OpenGL at all) and for the CPU rasterisers drivers fall back
// to: llvmpipe, softpipe, SwiftShader and Mesa's older software rasteriser.
bool IsSoftwareRenderer(const std::string& renderer);

}  // namespace graphics_probe
