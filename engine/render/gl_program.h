// Building a GL program from a vertex and a fragment shader's source (a GL context current).
#pragma once

#include <epoxy/gl.h>

#include <string>

namespace engine {

// The linked program, or 0 with why in `error` (the driver's log included).
GLuint LinkProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

}  // namespace engine
