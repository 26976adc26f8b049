# The denoise benchmark runs the stand-in network library built with the tests.
if(TARGET kx_fake_df_path)
  set(KX_BENCH_LINKS kx_fake_df_path Qt6::Core)
endif()
