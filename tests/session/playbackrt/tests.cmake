# Real-time playback on the dummy sound card and the proxy manager's background bake: wall-clock
# runs of several seconds each, kept out of the sanitizer run of the unit tests.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui SDL2::SDL2)
set(KX_TEST_GUI ON)
set(KX_TEST_LABELS audio slow)
set(KX_TEST_TIMEOUT 300)
