# The project object: every family of edit operations over small pages, with the signals they emit.
set(KX_TEST_LINKS Qt6::Test)
