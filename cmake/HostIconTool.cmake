# The icon drawer (tools/make_icons.cpp) for a cross build: the drawer runs here, on the
# build machine, so it is built with the build machine's compiler, not the cross-compiler.
# Sets ICON_TOOL to the program, for the custom commands that draw a build's icons. It writes
# PNG with the build machine's libpng (libpng-dev).
find_program(CORVANE_HOST_CXX NAMES g++ c++ REQUIRED)
set(ICON_TOOL ${CMAKE_CURRENT_BINARY_DIR}/make_icons_host)
set(ICON_TOOL_SOURCES ${PROJECT_SOURCE_DIR}/tools/make_icons.cpp
                      ${PROJECT_SOURCE_DIR}/screen/palette.cpp
                      ${PROJECT_SOURCE_DIR}/tools/png/png.cpp)
add_custom_command(
  OUTPUT ${ICON_TOOL}
  COMMAND ${CORVANE_HOST_CXX} -std=c++20 -O2 -I${PROJECT_SOURCE_DIR} ${ICON_TOOL_SOURCES}
          -lpng -o ${ICON_TOOL}
  DEPENDS ${ICON_TOOL_SOURCES} ${PROJECT_SOURCE_DIR}/screen/palette.h
          ${PROJECT_SOURCE_DIR}/board/board.h ${PROJECT_SOURCE_DIR}/tools/png/png.h
  COMMENT "Building the icon generator for the build machine"
  VERBATIM)
