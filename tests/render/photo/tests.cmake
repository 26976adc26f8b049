# SVG painting and Qt's image readers run inside a QGuiApplication (offscreen platform, no display).
set(KX_TEST_GUI ON)
