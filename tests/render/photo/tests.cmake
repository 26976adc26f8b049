# SVG painting and Qt's image readers run inside a QGuiApplication.
set(KX_TEST_GUI ON)
