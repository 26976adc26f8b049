# The media and audio library stores, the sound-effect catalogue and the audio favourites, with
# per-test user folders (own main: the XDG folders are set before the application object).
set(KX_TEST_OWN_MAIN ON)
set(KX_TEST_LINKS Qt6::Concurrent)
list(APPEND KX_TEST_LINKS kx_sound_effects_dir)
