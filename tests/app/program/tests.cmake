# Starts kx_editor as a child process: needs the program built and a display (run under Xvfb).
set(KX_TEST_LABELS glqt)
set(KX_TEST_LINKS Qt6::Gui)
set(KX_TEST_TIMEOUT 600)
