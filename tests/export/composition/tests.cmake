# Whole-timeline exports on the GUI thread (offscreen renderer in a Qt-owned context under Xvfb), checked with ffprobe and ffmpeg.
set(KX_TEST_LABELS glqt)
set(KX_TEST_GUI ON)
set(KX_TEST_LINKS Qt6::OpenGL)
set(KX_TEST_TIMEOUT 600)
