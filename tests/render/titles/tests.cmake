# Title rasterisation and painting need a QGuiApplication; the programs force Qt's offscreen
# platform, so no display is needed.
set(KX_TEST_GUI ON)
