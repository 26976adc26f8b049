# The filmstrip item drawn by Qt Quick in a real window (Xvfb, xcb, OpenGL).
set(KX_TEST_LABELS glqt)
set(KX_TEST_GUI ON)
set(KX_TEST_LINKS Qt6::Quick Qt6::Test)
