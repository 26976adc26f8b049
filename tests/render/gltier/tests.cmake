set(KX_TEST_LABELS gl)
set(KX_TEST_LINKS kx_av)
