#pragma once

// The file an export really writes: a temporary sibling of the output path, in the same folder and
// with the same extension (the container follows the file name). Only a successful export puts it
// in place of the output; a failed or cancelled one removes the temporary and leaves whatever stood
// at the output path untouched.

#include <string>

namespace kx {

class ExportOutputTarget {
public:
    // `outputPath` is UTF-8; an empty path gives an empty temporary path.
    explicit ExportOutputTarget(std::string outputPath);

    const std::string& outputPath() const { return m_output; }
    const std::string& temporaryPath() const { return m_temporary; }

    // Renames the temporary over the output path. False (with an error line) when that fails; the
    // temporary is then removed.
    bool commit();
    // Removes the temporary if it exists. Returns true when a file was removed; a failed removal is
    // logged and returns false.
    bool discard(int resultCode);

private:
    std::string m_output;
    std::string m_temporary;
};

} // namespace kx
