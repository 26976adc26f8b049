# The Text tab's catalogue, presets, fonts, models, cached online library and view model, with
# per-test user folders (own main: the XDG folders are set before the application object).
set(KX_TEST_OWN_MAIN ON)
set(KX_TEST_LINKS Qt6::Test kx_default_text_dir)
