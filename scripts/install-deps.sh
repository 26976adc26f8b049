#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the program need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang-14 libclang-rt-14-dev
  # Qt 6
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-shadertools-dev qt6-svg-dev
  qt6-tools-dev qt6-l10n-tools qt6-base-private-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-shapes qml6-module-qtquick-dialogs
  qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qttest
  qml6-module-qt5compat-graphicaleffects qml6-module-qt-labs-folderlistmodel qt6-image-formats-plugins
  # media
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
  ffmpeg libopenh264-dev libsdl2-dev librubberband-dev libraw-dev libheif-dev libheif-examples libde265-0
  ffmpegthumbnailer
  # general libraries
  libspdlog-dev libfmt-dev nlohmann-json3-dev libxxhash-dev liblua5.4-dev
  libspirv-cross-c-shared-dev libcurl4-openssl-dev libssl-dev libzip-dev zlib1g-dev libdw-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3-glad unzip zip python3
  fonts-dejavu-core fonts-wqy-microhei fonts-noto-color-emoji fontconfig xdotool
  # the UI fonts of the program's fonts folder (cmake/KxUiFontsFolder.cmake)
  fonts-noto-ui-core fonts-inter
  # the Default Text display font, staged as builtinassets/DefaultText/BebasNeueBold.otf
  fonts-bebas-neue
  # GL, Vulkan and a virtual display
  xvfb xauth mesa-utils libgl1-mesa-dri mesa-vulkan-drivers libvulkan-dev libegl-dev libgl-dev
  libopengl-dev libgles-dev libegl1-mesa-dev
)

missing=()
while read -r name status; do
  [[ "$status" == "installed" ]] || missing+=("$name")
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
# dpkg-query prints nothing for packages it has never heard of
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u | sed '/^$/d')

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${#missing[@]} package(s): ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
