# Lays out the program's "fonts" folder (-DKX_FONTS_DIR=...) with the UI font file names the
# program registers, linked to faces that Debian's font packages install: the Thai and Devanagari
# UI faces of fonts-noto-ui-core, Inter from fonts-inter, and DejaVu Sans (fonts-dejavu-core) for
# the Latin UI faces, whose Noto UI variant Debian does not package. Files whose face is not
# installed are left out; the program then reports the missing UI font and uses system fonts.
set(noto /usr/share/fonts/truetype/noto)
set(dejavu /usr/share/fonts/truetype/dejavu)
set(inter /usr/share/fonts/opentype/inter)
set(kx_font_map
  "NotoSans-Regular.ttf|${dejavu}/DejaVuSans.ttf"
  "NotoSans-Bold.ttf|${dejavu}/DejaVuSans-Bold.ttf"
  "NotoSansThai-UI-Regular.ttf|${noto}/NotoSansThaiUI-Regular.ttf"
  "NotoSansThai-UI-Bold.ttf|${noto}/NotoSansThaiUI-Bold.ttf"
  "NotoSansDevanagari-UI-Regular.ttf|${noto}/NotoSansDevanagariUI-Regular.ttf"
  "NotoSansDevanagari-UI-Bold.ttf|${noto}/NotoSansDevanagariUI-Bold.ttf"
  "NotoSans-UI-Regular.ttf|${dejavu}/DejaVuSans.ttf"
  "NotoSans-UI-Bold.ttf|${dejavu}/DejaVuSans-Bold.ttf"
  "Inter-Regular.ttf|${inter}/Inter-Regular.otf"
  "Inter-Bold.ttf|${inter}/Inter-Bold.otf")
file(MAKE_DIRECTORY ${KX_FONTS_DIR})
foreach(entry IN LISTS kx_font_map)
  string(REPLACE "|" ";" pair "${entry}")
  list(GET pair 0 name)
  list(GET pair 1 face)
  file(REMOVE ${KX_FONTS_DIR}/${name})
  if(EXISTS ${face})
    file(CREATE_LINK ${face} ${KX_FONTS_DIR}/${name} SYMBOLIC)
  endif()
endforeach()
