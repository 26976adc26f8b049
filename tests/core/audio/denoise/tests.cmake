# A stand-in noise-removal library, loaded by the tests through its path.
if(NOT TARGET kx_fake_df)
  add_library(kx_fake_df MODULE ${CMAKE_CURRENT_LIST_DIR}/fakedf/fake_df.c)
  set_target_properties(kx_fake_df PROPERTIES OUTPUT_NAME df PREFIX "lib" C_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fakedf)
  add_library(kx_fake_df_path INTERFACE)
  target_compile_definitions(kx_fake_df_path INTERFACE KX_FAKE_DF_PATH="$<TARGET_FILE:kx_fake_df>")
  add_dependencies(kx_fake_df_path kx_fake_df)
endif()
set(KX_TEST_LINKS kx_fake_df_path Qt6::Concurrent)
set(KX_TEST_TIMEOUT 240)
