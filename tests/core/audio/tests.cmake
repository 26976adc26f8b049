set(KX_TEST_LABELS audio)
set(KX_TEST_LINKS Qt6::Test)
