# The timeline's list models, sort model and SRT export over a real session, the filmstrip's
# arithmetic and the image providers.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui Qt6::Quick)
set(KX_TEST_GUI ON)
