# The browser build (emcmake cmake ... -DCLAVIS_WEB_DEPS=build/web-deps/prefix): the
# same sources, without the desktop's backends, against the libraries that
# scripts/web/build-deps.sh built for WebAssembly from Debian's source packages.
set(CLAVIS_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH "The WebAssembly libraries")
if(NOT EXISTS "${CLAVIS_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "No WebAssembly libraries in ${CLAVIS_WEB_DEPS}: run bash scripts/web/build-deps.sh")
endif()
foreach(backend JACK ALSA FLUIDSYNTH FONTCONFIG)
  set(CLAVIS_WITH_${backend} OFF CACHE BOOL "" FORCE)
endforeach()
set(CLAVIS_TESTS OFF CACHE BOOL "" FORCE)
set(CLAVIS_BENCH OFF CACHE BOOL "" FORCE)

# pkg-config reads only the WebAssembly libraries' files.
set(ENV{PKG_CONFIG_LIBDIR} "${CLAVIS_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
list(APPEND CMAKE_FIND_ROOT_PATH "${CLAVIS_WEB_DEPS}")
# nlohmann-json is headers only, copied beside the libraries.
set(nlohmann_json_DIR "${CMAKE_BINARY_DIR}/web-json")
file(WRITE "${nlohmann_json_DIR}/nlohmann_jsonConfig.cmake"
  "add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
  "set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${CLAVIS_WEB_DEPS}/include\")\n")
file(WRITE "${nlohmann_json_DIR}/nlohmann_jsonConfigVersion.cmake"
  "set(PACKAGE_VERSION 3.11.2)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")

# Exceptions: the scene, mixer and instrument readers catch the JSON parser's.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
