set(KX_TEST_LABELS glqt)
set(KX_TEST_OWN_MAIN ON)
set(KX_TEST_LINKS Qt6::Gui Qt6::Quick)
