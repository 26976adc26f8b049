# The mockup baker's 800 x 800 sample photo (a gradient with two shapes), generated at build time
# with FFmpeg's lavfi sources and compiled into the calling library's resources at
# ":/qt/qml/KX/resources/components/editor/library/elements/frame-mask.jpg".
# Use: kx_add_elements_sample_photo(<target>) from the folder that defines <target>.
function(kx_add_elements_sample_photo target)
  if(NOT KX_FFMPEG)
    message(WARNING "ffmpeg not found: the elements mockup sample photo is not generated")
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/elements_sample_photo)
  set(photo ${dir}/frame-mask.jpg)
  add_custom_command(
    OUTPUT ${photo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${KX_FFMPEG} -v error -y -f lavfi
            -i "gradients=s=800x800:c0=0x3a6ea5:c1=0xf2b880:x0=0:y0=0:x1=800:y1=800:seed=7,drawbox=x=120:y=480:w=260:h=200:color=0x2e8b57:t=fill,drawbox=x=470:y=140:w=180:h=180:color=0xffe066:t=fill"
            -frames:v 1 -q:v 3 ${photo}
    COMMENT "Generating the elements mockup sample photo"
    VERBATIM)
  set_source_files_properties(${photo} PROPERTIES GENERATED TRUE)
  qt_add_resources(${target} kx_elements_sample_photo
    PREFIX "/qt/qml/KX/resources/components/editor/library/elements"
    BASE ${dir}
    FILES ${photo})
endfunction()
