# The benchmark's floor as a page, built the same way as the game's page: floor.cpp linked
# with the same flags into build/web/floor/corvane.js and .wasm, beside the same index.html,
# start.js, manifest and icons, and a service worker of its own that keeps the floor's files.
# `corvane_bench --web` measures both pages side by side.
set(FLOOR_PAGE_DIR ${PROJECT_BINARY_DIR}/floor)
add_executable(corvane_floor ${PROJECT_SOURCE_DIR}/bench/floor.cpp)
target_link_libraries(corvane_floor PRIVATE corvane_surface corvane_host_scale SDL2::SDL2-static)
set_target_properties(corvane_floor PROPERTIES OUTPUT_NAME corvane SUFFIX .js
                                               RUNTIME_OUTPUT_DIRECTORY ${FLOOR_PAGE_DIR})
# Linked for size as the game is; the floor presents through SDL's window framebuffer, whose
# update waits through a pointer, so ASYNCIFY instruments every function there.
target_link_options(corvane_floor PRIVATE -Oz -sMALLOC=emmalloc)
# start.js as the game's page has it written, with the fit's limits filled in.
set(FLOOR_SOURCES index.html manifest.webmanifest start.js)
set(FLOOR_SOURCE_PATHS ${PROJECT_SOURCE_DIR}/packaging/web/index.html
                       ${PROJECT_SOURCE_DIR}/packaging/web/manifest.webmanifest
                       ${PROJECT_BINARY_DIR}/page/start.js)
list(TRANSFORM FLOOR_SOURCES PREPEND ${FLOOR_PAGE_DIR}/ OUTPUT_VARIABLE FLOOR_COPIED_PATHS)
add_custom_command(
  OUTPUT ${FLOOR_COPIED_PATHS}
  COMMAND ${CMAKE_COMMAND} -E copy ${FLOOR_SOURCE_PATHS} ${FLOOR_PAGE_DIR}
  DEPENDS ${FLOOR_SOURCE_PATHS}
  VERBATIM)
# The icons as the game's page has them drawn (packaging/web/CMakeLists.txt).
set(FLOOR_ICONS corvane.png icon-192.png icon-512.png icon-maskable-192.png
                icon-maskable-512.png)
list(TRANSFORM FLOOR_ICONS PREPEND ${PROJECT_BINARY_DIR}/page/ OUTPUT_VARIABLE FLOOR_ICON_SOURCES)
list(TRANSFORM FLOOR_ICONS PREPEND ${FLOOR_PAGE_DIR}/ OUTPUT_VARIABLE FLOOR_ICON_PATHS)
add_custom_command(
  OUTPUT ${FLOOR_ICON_PATHS}
  COMMAND ${CMAKE_COMMAND} -E copy ${FLOOR_ICON_SOURCES} ${FLOOR_PAGE_DIR}
  DEPENDS corvane_page
  VERBATIM)
set(FLOOR_FILES ${FLOOR_SOURCES} corvane.js corvane.wasm ${FLOOR_ICONS})
add_custom_command(
  OUTPUT ${FLOOR_PAGE_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PROJECT_SOURCE_DIR}/packaging/web/sw.js
          -DOUTPUT=${FLOOR_PAGE_DIR}/sw.js -DPAGE_DIR=${FLOOR_PAGE_DIR} -DVERSION=${PROJECT_VERSION}
          "-DFILES=${FLOOR_FILES}" -P ${PROJECT_SOURCE_DIR}/packaging/web/worker.cmake
  DEPENDS corvane_floor ${PROJECT_SOURCE_DIR}/packaging/web/sw.js
          ${PROJECT_SOURCE_DIR}/packaging/web/worker.cmake ${FLOOR_COPIED_PATHS}
          ${FLOOR_ICON_PATHS}
  VERBATIM)
add_custom_target(corvane_floor_page ALL DEPENDS ${FLOOR_COPIED_PATHS} ${FLOOR_ICON_PATHS}
                                                 ${FLOOR_PAGE_DIR}/sw.js corvane_floor)
