# The Elements tab's view model over a scripted catalogue client, with per-test user folders (own
# main: the XDG folders are set before the application object).
set(KX_TEST_OWN_MAIN ON)
set(KX_TEST_LINKS Qt6::Test Qt6::Svg)
