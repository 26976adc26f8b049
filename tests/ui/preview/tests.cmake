# The preview view model over a real session: canvas geometry, repaint requests and selection
# change detection.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui)
set(KX_TEST_GUI ON)
