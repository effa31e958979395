# The real program: the window (FreeGLUT, GLEW, OpenGL) over the game, with
# the console font carried inside the program.
find_package(OpenGL REQUIRED)
find_package(GLUT REQUIRED)
find_package(GLEW REQUIRED)
find_package(X11 REQUIRED)

# The 8 x 16 code page 437 font, turned into C++ at build time.
set(TQ_CONSOLE_FONT "/usr/share/consolefonts/default8x16.psf.gz" CACHE FILEPATH
    "PC screen font of 256 glyphs of 8 x 16 in code page 437 order")
if(NOT EXISTS "${TQ_CONSOLE_FONT}")
  message(FATAL_ERROR "Console font ${TQ_CONSOLE_FONT} not found (Debian package console-data); "
                      "set TQ_CONSOLE_FONT or configure with -DTQ_WINDOW=OFF")
endif()
add_executable(tq_psf_to_cpp tools/psf_to_cpp.cpp)  # uses gzip to unpack the font
set(TQ_FONT_SOURCE "${CMAKE_BINARY_DIR}/generated/font_data.cpp")
add_custom_command(
  OUTPUT "${TQ_FONT_SOURCE}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND tq_psf_to_cpp "${TQ_CONSOLE_FONT}" "${TQ_FONT_SOURCE}"
  DEPENDS tq_psf_to_cpp "${TQ_CONSOLE_FONT}"
  COMMENT "Embedding the console font"
  VERBATIM)

# The window, the real backend and the program's start (host/sound.cpp is
# in tq_sound).
file(GLOB TQ_HOST_SOURCES CONFIGURE_DEPENDS src/platform/host/*.cpp)
list(FILTER TQ_HOST_SOURCES EXCLUDE REGEX "src/platform/host/sound\\.cpp$")
add_library(tq_host STATIC ${TQ_HOST_SOURCES} "${TQ_FONT_SOURCE}")
target_include_directories(tq_host PUBLIC src)
target_link_libraries(tq_host PUBLIC tq_core tq_sound GLUT::GLUT GLEW::GLEW OpenGL::GL X11::X11 Threads::Threads)

add_executable(tamberlow src/main.cpp)
target_link_libraries(tamberlow PRIVATE tq_host)
