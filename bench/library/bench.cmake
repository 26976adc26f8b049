set(KX_BENCH_LINKS kx_ui Qt6::Concurrent)
