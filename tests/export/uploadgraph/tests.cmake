# FFmpeg's hardware frame API directly (Vulkan device on Mesa's lavapipe).
set(KX_TEST_LINKS PkgConfig::FFMPEG)
