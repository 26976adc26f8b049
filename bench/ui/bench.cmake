set(KX_BENCH_LINKS Qt6::Gui Qt6::Quick Qt6::QuickControls2 kx_qmlplugin kx_ui)
