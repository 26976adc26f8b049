# Fades, animations, speed, audio and noise removal of slices and music items over a real session.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui)
set(KX_TEST_GUI ON)
set(KX_TEST_TIMEOUT 240)
# The stand-in noise-removal library of the denoise tests.
if(NOT TARGET kx_fake_df)
  add_library(kx_fake_df MODULE ${CMAKE_CURRENT_LIST_DIR}/../../core/audio/denoise/fakedf/fake_df.c)
  set_target_properties(kx_fake_df PROPERTIES OUTPUT_NAME df PREFIX "lib" C_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fakedf)
  add_library(kx_fake_df_path INTERFACE)
  target_compile_definitions(kx_fake_df_path INTERFACE KX_FAKE_DF_PATH="$<TARGET_FILE:kx_fake_df>")
  add_dependencies(kx_fake_df_path kx_fake_df)
endif()
list(APPEND KX_TEST_LINKS kx_fake_df_path)
