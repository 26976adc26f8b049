# The media library's built-in colour blocks, generated at build time beside the program:
# ${CMAKE_BINARY_DIR}/bin/builtinassets/Photo (found there by builtinAssetPath). The INTERFACE
# library kx_color_blocks_dir hands the folder to tests as KX_COLOR_BLOCKS_DIR and builds it first.
set(KX_COLOR_BLOCKS_DIR ${CMAKE_BINARY_DIR}/bin/builtinassets/Photo)
add_executable(kx_gen_color_blocks ${PROJECT_SOURCE_DIR}/tools/colorblocks/GenerateColorBlocks.cpp)
target_link_libraries(kx_gen_color_blocks PRIVATE Qt6::Gui)
add_custom_command(
  OUTPUT ${KX_COLOR_BLOCKS_DIR}/black.png
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:kx_gen_color_blocks> ${KX_COLOR_BLOCKS_DIR}
  DEPENDS kx_gen_color_blocks
  COMMENT "Generating the media library's colour blocks"
  VERBATIM)
add_custom_target(kx_color_blocks ALL DEPENDS ${KX_COLOR_BLOCKS_DIR}/black.png)
add_library(kx_color_blocks_dir INTERFACE)
target_compile_definitions(kx_color_blocks_dir INTERFACE KX_COLOR_BLOCKS_DIR="${KX_COLOR_BLOCKS_DIR}")
add_dependencies(kx_color_blocks_dir kx_color_blocks)
