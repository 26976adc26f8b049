set(KX_BENCH_LINKS kx_project)
