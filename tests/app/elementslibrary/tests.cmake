# The composition root's elements data layer in its per-user folders (own main: isolated XDG folders).
set(KX_TEST_OWN_MAIN ON)
