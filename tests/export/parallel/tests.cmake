# Parallel exports through the runner: render workers with their own offscreen contexts under Xvfb.
set(KX_TEST_LABELS glqt)
set(KX_TEST_GUI ON)
set(KX_TEST_LINKS Qt6::OpenGL)
set(KX_TEST_TIMEOUT 300)
