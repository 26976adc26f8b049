set(KX_TEST_LINKS Qt6::Test)
