# Fades, animations and audio of slices and music items over a real session.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui)
set(KX_TEST_GUI ON)
