# Writes the built-in sound-effect catalogue: a few short tones made with FFmpeg's lavfi sine
# source in one sub-folder per catalogue folder, and config.json listing them. Run as
#   cmake -DFFMPEG=<ffmpeg> -DOUT=<catalogue folder> -P GenerateSoundEffects.cmake
# Folders are listed out of type order on purpose; some sounds carry "durationFloat", others are
# probed when loaded.
cmake_policy(SET CMP0057 NEW)
if(NOT FFMPEG OR NOT OUT)
  message(FATAL_ERROR "GenerateSoundEffects: FFMPEG and OUT are required")
endif()

# folderType|folderName|identifier|name ("-" for none)|frequency Hz|seconds|write durationFloat (1/0)
set(sounds
  "101|Whoosh|Whoosh 01.m4a|Whoosh 01|620|0.4|1"
  "101|Whoosh|Rise.m4a|-|330|0.8|0"
  "100|Cartoon|Blink 01.m4a|Blink|1200|0.25|1"
  "100|Cartoon|Pop.m4a|Pop|880|0.15|0"
  "102|Bells|Ding.m4a|Ding|1500|1.2|1")

file(MAKE_DIRECTORY ${OUT})
set(folders "")
foreach(entry IN LISTS sounds)
  string(REPLACE "|" ";" f "${entry}")
  list(GET f 0 type)
  list(GET f 1 folder)
  list(GET f 2 identifier)
  list(GET f 3 name)
  list(GET f 4 hz)
  list(GET f 5 seconds)
  list(GET f 6 withDuration)
  file(MAKE_DIRECTORY ${OUT}/${folder})
  execute_process(
    COMMAND ${FFMPEG} -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=frequency=${hz}:duration=${seconds}
            -c:a aac -b:a 64k ${OUT}/${folder}/${identifier}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "GenerateSoundEffects: ffmpeg failed for ${folder}/${identifier}")
  endif()
  set(sound "{\"type\": 1, \"identifier\": \"${identifier}\"")
  if(NOT name STREQUAL "-")
    string(APPEND sound ", \"name\": \"${name}\"")
  endif()
  if(withDuration)
    string(APPEND sound ", \"durationFloat\": ${seconds}")
  endif()
  string(APPEND sound "}")
  if(NOT folder IN_LIST folders)
    list(APPEND folders ${folder})
    set(type_${folder} ${type})
    set(sounds_${folder} "")
  endif()
  list(APPEND sounds_${folder} "${sound}")
endforeach()

set(json "[\n")
set(first TRUE)
foreach(folder IN LISTS folders)
  if(NOT first)
    string(APPEND json ",\n")
  endif()
  set(first FALSE)
  list(JOIN sounds_${folder} ",\n      " assets)
  string(APPEND json "  {\"folderType\": ${type_${folder}}, \"folderName\": \"${folder}\", \"musicAssets\": [\n      ${assets}\n  ]}")
endforeach()
string(APPEND json "\n]\n")
file(WRITE ${OUT}/config.json.tmp "${json}")
file(RENAME ${OUT}/config.json.tmp ${OUT}/config.json)
