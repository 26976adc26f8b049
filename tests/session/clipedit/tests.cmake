# Clip editing over a real session and project: lock, queries, lanes, tracks, pins, split, delete.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui kx_app)
set(KX_TEST_GUI ON)
