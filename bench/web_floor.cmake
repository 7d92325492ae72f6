# The benchmark's floor as a page, built the same way as the game's page: floor.cpp linked
# with the same flags into build/web/floor/corvane.js and .wasm, beside the same index.html
# and start.js. `corvane_bench --web` measures both pages side by side.
set(FLOOR_PAGE_DIR ${PROJECT_BINARY_DIR}/floor)
add_executable(corvane_floor ${PROJECT_SOURCE_DIR}/bench/floor.cpp)
target_link_libraries(corvane_floor PRIVATE corvane_surface corvane_host_scale SDL2::SDL2-static)
set_target_properties(corvane_floor PROPERTIES OUTPUT_NAME corvane SUFFIX .js
                                               RUNTIME_OUTPUT_DIRECTORY ${FLOOR_PAGE_DIR})
add_custom_command(
  OUTPUT ${FLOOR_PAGE_DIR}/index.html ${FLOOR_PAGE_DIR}/start.js
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/web/index.html
          ${PROJECT_SOURCE_DIR}/packaging/web/start.js ${FLOOR_PAGE_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/web/index.html ${PROJECT_SOURCE_DIR}/packaging/web/start.js
  VERBATIM)
add_custom_target(corvane_floor_page ALL DEPENDS ${FLOOR_PAGE_DIR}/index.html
                                                 ${FLOOR_PAGE_DIR}/start.js corvane_floor)
