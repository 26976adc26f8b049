# Clip editing over a real session and project: lock, queries, lanes, tracks.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui)
set(KX_TEST_GUI ON)
