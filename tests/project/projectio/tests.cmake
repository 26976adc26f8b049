# The project object with its folder: create, open, save, auto-save jobs, close, damaged folders.
set(KX_TEST_LINKS Qt6::Test)
