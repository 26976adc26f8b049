set(KX_BENCH_LINKS Qt6::Gui Qt6::Quick Qt6::Test)
