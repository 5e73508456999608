# Outside libraries of the engine core: FFmpeg for video decoding and colour scaling (and
# libavformat only under the AVI reader), Xvid for MPEG-4 encoding, SDL2 for sound output,
# FreeType and fontconfig for on-screen text.
pkg_check_modules(VORPEX_DEPS REQUIRED IMPORTED_TARGET
  libavcodec libavformat libavutil libswscale sdl2 freetype2 fontconfig)
target_link_libraries(vorpex_core PUBLIC PkgConfig::VORPEX_DEPS)

# xvidcore ships no pkg-config file.
find_library(XVIDCORE_LIBRARY NAMES xvidcore REQUIRED)
find_path(XVIDCORE_INCLUDE_DIR NAMES xvid.h REQUIRED)
target_link_libraries(vorpex_core PUBLIC ${XVIDCORE_LIBRARY})
target_include_directories(vorpex_core PUBLIC ${XVIDCORE_INCLUDE_DIR})

# Recordings on recorder disks are read through the disk reader library's public exports.
target_link_libraries(vorpex_core PUBLIC Trevask)
