# The Text tab's Default Text folder beside the program, ${CMAKE_BINARY_DIR}/bin/builtinassets/DefaultText
# (found there by resolveBuiltinAssetPath): the display font "BebasNeueBold.otf", staged from the
# fonts-bebas-neue package's BebasNeue-Bold.otf, and the presets' preview pictures drawn at build
# time. Picture lookups of sub-folders ("DefaultText/canvas/...") still reach the source tree's
# resources folder file by file.
set(KX_DEFAULT_TEXT_DIR ${CMAKE_BINARY_DIR}/bin/builtinassets/DefaultText)
find_file(KX_BEBAS_NEUE_BOLD BebasNeue-Bold.otf PATHS /usr/share/fonts/opentype/bebas-neue NO_DEFAULT_PATH)
add_executable(kx_gen_default_text ${PROJECT_SOURCE_DIR}/tools/defaulttext/GenerateDefaultTextPreviews.cpp)
target_link_libraries(kx_gen_default_text PRIVATE Qt6::Gui)
set(kx_default_text_outputs ${KX_DEFAULT_TEXT_DIR}/plain_text.png)
set(kx_default_text_font_cmd "")
if(KX_BEBAS_NEUE_BOLD)
  list(APPEND kx_default_text_outputs ${KX_DEFAULT_TEXT_DIR}/BebasNeueBold.otf)
  set(kx_default_text_font_cmd COMMAND ${CMAKE_COMMAND} -E copy ${KX_BEBAS_NEUE_BOLD} ${KX_DEFAULT_TEXT_DIR}/BebasNeueBold.otf)
else()
  message(WARNING "fonts-bebas-neue is not installed: the Default Text display font is not staged")
endif()
add_custom_command(
  OUTPUT ${kx_default_text_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KX_DEFAULT_TEXT_DIR}
  ${kx_default_text_font_cmd}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:kx_gen_default_text> ${KX_DEFAULT_TEXT_DIR}
          ${KX_DEFAULT_TEXT_DIR}/BebasNeueBold.otf
  DEPENDS kx_gen_default_text
  COMMENT "Staging the Default Text folder"
  VERBATIM)
add_custom_target(kx_default_text ALL DEPENDS ${kx_default_text_outputs})
# Test programs live in ${CMAKE_BINARY_DIR}/tests and find the same folder beside them.
if(KX_BUILD_TESTS)
  add_custom_command(TARGET kx_default_text POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${KX_DEFAULT_TEXT_DIR} ${CMAKE_BINARY_DIR}/tests/builtinassets/DefaultText
    VERBATIM)
endif()
add_library(kx_default_text_dir INTERFACE)
target_compile_definitions(kx_default_text_dir INTERFACE KX_DEFAULT_TEXT_DIR="${KX_DEFAULT_TEXT_DIR}")
add_dependencies(kx_default_text_dir kx_default_text)

# The program's own built-in title templates, ${CMAKE_BINARY_DIR}/bin/builtinassets/TitleTemplates.
set(KX_TITLE_TEMPLATES_DIR ${CMAKE_BINARY_DIR}/bin/builtinassets/TitleTemplates)
add_executable(kx_gen_title_templates ${PROJECT_SOURCE_DIR}/tools/titletemplates/GenerateBuiltinTitleTemplates.cpp)
target_link_libraries(kx_gen_title_templates PRIVATE Qt6::Gui)
add_custom_command(
  OUTPUT ${KX_TITLE_TEMPLATES_DIR}/TitleTemplateList.json
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:kx_gen_title_templates> ${KX_TITLE_TEMPLATES_DIR}
  DEPENDS kx_gen_title_templates
  COMMENT "Writing the built-in title templates"
  VERBATIM)
add_custom_target(kx_title_templates ALL DEPENDS ${KX_TITLE_TEMPLATES_DIR}/TitleTemplateList.json)
add_dependencies(kx_default_text_dir kx_title_templates)
target_compile_definitions(kx_default_text_dir INTERFACE KX_TITLE_TEMPLATES_DIR="${KX_TITLE_TEMPLATES_DIR}")
