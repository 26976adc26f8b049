# The UI font families mapped onto installed fonts (needs the application object; Xvfb, xcb).
set(KX_TEST_LABELS glqt)
set(KX_TEST_GUI ON)
