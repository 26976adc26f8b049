# Clip editing over a real session, importer and project folders with generated media: the
# replacement probe, inserts and drop targets, replace, and main / overlay conversions.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui kx_app)
set(KX_TEST_GUI ON)
