# Project lifecycle of the editing session over real project folders: create, open with repairs,
# save, close, the title, background auto-save and the recovery files of unfinished sessions.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui)
set(KX_TEST_GUI ON)
