# Lays out the program's "fonts" folder (-DKX_FONTS_DIR=...) with the UI font file names the
# program registers, linked to the faces Debian's font packages install (fonts-noto-core,
# fonts-noto-ui-core, fonts-inter). Files whose face is not installed are left out; the program
# then reports the missing UI font and falls back to system fonts.
set(noto /usr/share/fonts/truetype/noto)
set(inter /usr/share/fonts/opentype/inter)
set(kx_font_map
  "NotoSans-Regular.ttf|${noto}/NotoSans-Regular.ttf"
  "NotoSans-Bold.ttf|${noto}/NotoSans-Bold.ttf"
  "NotoSansThai-UI-Regular.ttf|${noto}/NotoSansThaiUI-Regular.ttf"
  "NotoSansThai-UI-Bold.ttf|${noto}/NotoSansThaiUI-Bold.ttf"
  "NotoSansDevanagari-UI-Regular.ttf|${noto}/NotoSansDevanagariUI-Regular.ttf"
  "NotoSansDevanagari-UI-Bold.ttf|${noto}/NotoSansDevanagariUI-Bold.ttf"
  "NotoSans-UI-Regular.ttf|${noto}/NotoSans-Regular.ttf"
  "NotoSans-UI-Bold.ttf|${noto}/NotoSans-Bold.ttf"
  "Inter-Regular.ttf|${inter}/Inter-Regular.otf"
  "Inter-Bold.ttf|${inter}/Inter-Bold.otf")
file(MAKE_DIRECTORY ${KX_FONTS_DIR})
foreach(entry IN LISTS kx_font_map)
  string(REPLACE "|" ";" pair "${entry}")
  list(GET pair 0 name)
  list(GET pair 1 face)
  if(EXISTS ${face} AND NOT EXISTS ${KX_FONTS_DIR}/${name})
    file(CREATE_LINK ${face} ${KX_FONTS_DIR}/${name} SYMBOLIC)
  endif()
endforeach()
