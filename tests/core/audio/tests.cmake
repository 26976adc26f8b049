set(KX_TEST_LABELS unit audio)
set(KX_TEST_LINKS Qt6::Test)
