# End-to-end pipeline: project files, render layers, shared media readers and the encoders together.
set(KX_TEST_LINKS kx_project kx_core kx_av kx_proxy Qt6::Test)
set(KX_TEST_LABELS unit)
