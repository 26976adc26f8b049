#pragma once

// Canvas size and frame type of the open page as undoable session edits, and the canvas that
// follows the first main-track clip while the frame type is "Original". GUI thread.

#include <QSize>

#include <cstdint>

namespace kx {

class EditorSession;

namespace frame_type {
inline constexpr std::int32_t Original = 2000;
inline constexpr std::int32_t R16x9 = 2001;
inline constexpr std::int32_t R1x1 = 2002;
inline constexpr std::int32_t R9x16 = 2004;
inline constexpr std::int32_t R4x3 = 2005;
inline constexpr std::int32_t R3x4 = 2006;
inline constexpr std::int32_t R4x5 = 2011;
inline constexpr std::int32_t R2x3 = 2012;
inline constexpr std::int32_t R3x2 = 2013;
} // namespace frame_type

// The canvas "Original" stands for: the page's original canvas, 1080 x 1080 when it has none;
// an invalid size without an open project.
QSize originalProjectCanvasSize(const EditorSession& session);
// The page's frame type; Original without an open project.
std::int32_t projectFrameType(const EditorSession& session);

// One undo step "Set canvas size": the new canvas and frame type (frameType < 0: derived from
// the ratio), and every overlay slice that no longer fits the canvas reset to the fit placement.
// False without a project or with a side of 0 or less.
bool setProjectCanvasSize(EditorSession& session, int width, int height, int frameType = -1);

// While the frame type is Original, the canvas becomes the first main-track clip's size (short
// side at least 540, even sides). Not undoable.
void syncCanvasToFirstMainClip(EditorSession& session);

} // namespace kx
