#pragma once
// Environment of the GL pixel tests of the drawing layer.
#include <cstdlib>
#include <string>

namespace kx::test {

// Pins llvmpipe's worker threads (unless the caller chose a count) so that parallel test runs do
// not oversubscribe the machine; must run before the first context is created.
inline void pinSoftwareRendererThreads()
{
#ifdef _WIN32
    if (!std::getenv("LP_NUM_THREADS"))
        _putenv_s("LP_NUM_THREADS", "2");
#else
    setenv("LP_NUM_THREADS", "2", 0);
#endif
}

// Sets (value non-null) or removes an environment variable of this process.
inline void setEnvironment(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// The shader folder of the source tree.
inline std::string shaderSourceDir()
{
    return std::string(KX_SOURCE_DIR) + "/shaders";
}

} // namespace kx::test
