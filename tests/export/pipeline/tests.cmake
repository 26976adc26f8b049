# Whole export runs on the GUI thread: the offscreen renderer in a Qt-owned context under Xvfb.
set(KX_TEST_LABELS glqt)
set(KX_TEST_GUI ON)
set(KX_TEST_LINKS Qt6::OpenGL)
set(KX_TEST_TIMEOUT 300)
