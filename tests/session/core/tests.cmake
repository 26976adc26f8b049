# The editing session over a real project in temporary folders: lifecycle, index, selection,
# composition snapshot and undo macros.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui)
set(KX_TEST_GUI ON)
