# The Audio tab's view model and list models, and the resource panel container, over the real
# library stores with per-test user folders (own main: the XDG folders are set before the
# application object).
set(KX_TEST_OWN_MAIN ON)
set(KX_TEST_LINKS Qt6::Test)
set(KX_TEST_TIMEOUT 240)
