set(KX_BENCH_LINKS kx_ui Qt6::Concurrent)
list(APPEND KX_BENCH_LINKS Qt6::Svg)
