# The built-in sound-effect catalogue, generated at build time beside the program:
# ${CMAKE_BINARY_DIR}/bin/builtinassets/SoundEffects (found there by resolveBuiltinAssetPath).
# Target kx_sound_effects makes it; the INTERFACE library kx_sound_effects_dir hands its folder to
# tests as KX_SOUND_EFFECTS_DIR and builds it first.
set(KX_SOUND_EFFECTS_DIR ${CMAKE_BINARY_DIR}/bin/builtinassets/SoundEffects)
add_library(kx_sound_effects_dir INTERFACE)
target_compile_definitions(kx_sound_effects_dir INTERFACE KX_SOUND_EFFECTS_DIR="${KX_SOUND_EFFECTS_DIR}")
if(KX_FFMPEG)
  add_custom_command(
    OUTPUT ${KX_SOUND_EFFECTS_DIR}/config.json
    COMMAND ${CMAKE_COMMAND} -DFFMPEG=${KX_FFMPEG} -DOUT=${KX_SOUND_EFFECTS_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/GenerateSoundEffects.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/GenerateSoundEffects.cmake
    COMMENT "Generating the built-in sound-effect catalogue"
    VERBATIM)
  add_custom_target(kx_sound_effects ALL DEPENDS ${KX_SOUND_EFFECTS_DIR}/config.json)
  add_dependencies(kx_sound_effects_dir kx_sound_effects)
else()
  message(WARNING "ffmpeg not found: the built-in sound-effect catalogue is not generated")
endif()
