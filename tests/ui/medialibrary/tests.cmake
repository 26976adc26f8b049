# The Media tab's view model and list models over the real media library store, with per-test
# user folders (own main: the XDG folders are set before the application object).
set(KX_TEST_OWN_MAIN ON)
set(KX_TEST_LINKS Qt6::Test kx_color_blocks_dir)
set(KX_TEST_TIMEOUT 240)
