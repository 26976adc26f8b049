# Photo and transition layers of the preview item, drawn by Qt Quick under Xvfb (xcb, software
# OpenGL) over a real session with generated media.
set(KX_TEST_LABELS glqt)
set(KX_TEST_OWN_MAIN ON)
set(KX_TEST_LINKS Qt6::Gui Qt6::Quick Qt6::Test kx_app)
set(KX_TEST_TIMEOUT 300)
