# The preview on Mesa's softpipe driver, which offers OpenGL 3.3 only: limited effects.
set(KX_TEST_LABELS glqt)
set(KX_TEST_OWN_MAIN ON)
set(KX_TEST_LINKS Qt6::Gui Qt6::Quick Qt6::Test kx_app)
set(KX_TEST_TIMEOUT 300)
