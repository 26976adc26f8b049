# The timeline drag controller: snapping, lane bumps, placement and lane numbers as pure
# functions, and move gestures over a real session and command stack.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui kx_app)
set(KX_TEST_GUI ON)
