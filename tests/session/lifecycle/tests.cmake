# The editing session over real project folders: create, open with repairs, save, close, the
# title, background auto-save, recovery files, and the page settings (canvas, tracks) as edits.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui kx_app)
set(KX_TEST_GUI ON)
