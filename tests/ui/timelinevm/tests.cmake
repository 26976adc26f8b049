# The timeline view model: its arithmetic as tables (zoom, ruler, heights, sections, lanes, drop
# fits, occupancy) and the object over a real session, playback controller, list models, drag
# controller and preferences.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui Qt6::Quick kx_app)
set(KX_TEST_GUI ON)
