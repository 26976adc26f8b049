# The playback controller over a real session: transport and ticks on a private mixer with an
# injected steady clock, real pipelines over generated media, preroll, the cold-start gate,
# previews, cover frames, proxies and the warm-up planner.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui SDL2::SDL2)
set(KX_TEST_GUI ON)
set(KX_TEST_LABELS unit audio)
set(KX_TEST_TIMEOUT 180)
