# GLAD, the OpenGL function loader, generated at build time from the Khronos registry that
# Debian's python3-glad ships (--reproducible: never fetched from the network).
find_program(KX_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KX_SYSTEM_PYTHON)
  find_program(KX_SYSTEM_PYTHON NAMES python3 REQUIRED)
endif()
set(KX_GLAD_DIR ${CMAKE_BINARY_DIR}/glad)
set(KX_GLAD_EXTENSIONS "GL_KHR_debug,GL_ARB_debug_output,GL_EXT_texture_filter_anisotropic,GL_ARB_texture_storage,GL_ARB_buffer_storage")
add_custom_command(
  OUTPUT ${KX_GLAD_DIR}/src/gl.c ${KX_GLAD_DIR}/include/glad/gl.h ${KX_GLAD_DIR}/include/KHR/khrplatform.h
  COMMAND ${KX_SYSTEM_PYTHON} -m glad --quiet --reproducible --api gl:core=4.1
          --extensions ${KX_GLAD_EXTENSIONS} --out-path ${KX_GLAD_DIR} c --loader
  COMMENT "Generating the OpenGL loader (GLAD)"
  VERBATIM)
add_library(kx_glad STATIC ${KX_GLAD_DIR}/src/gl.c ${KX_GLAD_DIR}/include/glad/gl.h)
target_include_directories(kx_glad SYSTEM PUBLIC ${KX_GLAD_DIR}/include)
target_link_libraries(kx_glad PUBLIC ${CMAKE_DL_LIBS})
