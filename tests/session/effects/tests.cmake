# The effects controller over a real session and command stack.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui)
set(KX_TEST_GUI ON)
