# kx_add_area(<area> [LIBRARY <target>] [DEPS targets...] [PRIVATE_DEPS targets...] [EXCLUDE regex...])
#
# Builds one static library from every C/C++ source below the calling folder.
# A new source file needs no edit anywhere: the glob is re-checked at build time.
# Headers are reached from the source root: #include "utils/Log.h", "tess/...".
function(kx_add_area area)
  cmake_parse_arguments(ARG "" "LIBRARY" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  set(target kx_${area})
  if(ARG_LIBRARY)
    set(target ${ARG_LIBRARY})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  # QML lives in the KX module; entry points live in their programs.
  list(FILTER sources EXCLUDE REGEX "/qml/")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(rx IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${rx}")
  endforeach()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.(c|cpp)$")
  if(compiled)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} kx_warnings)
  else()
    add_library(${target} INTERFACE ${sources})
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY KX_AREA_LIBRARIES ${target})
endfunction()
