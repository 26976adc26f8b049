set(KX_BENCH_LINKS kx_session kx_project kx_reverse)
