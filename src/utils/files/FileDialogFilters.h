#pragma once
// Name filters shared by the file dialogs that import media.
#include <string_view>

namespace kx {

// Video and still-image files the importer accepts.
inline constexpr std::string_view kVideoAndImageFilesFilter
    = "Video & Image Files (*.mp4 *.mov *.m4v *.avi *.mkv *.webm *.wmv *.flv *.gif *.mpg *.mpeg *.f4v *.rmvb *.m2v "
      "*.vob *.mts *.m2ts *.m2t *.ts *.mxf *.jpg *.jpeg *.jfif *.png *.bmp *.webp *.heic *.heif *.tiff *.tif *.avif "
      "*.jxl *.ico *.psd *.cr2 *.cr3 *.arw *.nef *.raf *.rw2 *.dng)";

} // namespace kx
