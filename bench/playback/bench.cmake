set(KX_BENCH_LINKS kx_session kx_render Qt6::OpenGL SDL2::SDL2)
