set(KX_BENCH_LINKS kx_ui kx_session kx_project)
