#pragma once

// GPU plate of the project cover, built over the shader folder of the application. Owned by the
// editing session (not a QObject); GUI thread only.

#include <string>

namespace kx {

class CoverPlateGpu {
public:
    explicit CoverPlateGpu(std::string shaderDir);

    const std::string& shaderDir() const { return m_shaderDir; }
    // Whether a plate is ready to draw; false until the cover bake fills one.
    bool hasPlate() const { return false; }

private:
    std::string m_shaderDir;
};

} // namespace kx
