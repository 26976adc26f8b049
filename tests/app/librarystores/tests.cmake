# The composition root's library stores in their per-user folders (own main: isolated XDG folders).
set(KX_TEST_OWN_MAIN ON)
set(KX_TEST_LINKS kx_sound_effects_dir)
