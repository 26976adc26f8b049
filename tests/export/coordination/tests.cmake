set(KX_TEST_LABELS unit)
