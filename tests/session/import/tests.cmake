# Media import over a real session, real project folders and generated media: placeholders,
# background jobs, placement, applying results, thumbnails and the progress tracker.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui kx_app)
set(KX_TEST_GUI ON)
