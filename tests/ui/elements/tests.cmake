# The elements catalogue cache, usage and local stores, mockup baker and list models, with
# per-test user folders (own main: the XDG folders are set before the application object).
set(KX_TEST_OWN_MAIN ON)
set(KX_TEST_LINKS Qt6::Test Qt6::Svg)
