set(KX_TEST_GUI ON)
set(KX_TEST_LABELS glqt)
set(KX_TEST_LINKS Qt6::Test Qt6::GuiPrivate Qt6::Quick)
