# The floor of bench/window_bench.sh: a minimal FreeGLUT program beside which
# the game's window is measured. Built with the window; it needs no tests.
if(NOT TARGET tamberlow)
  return()
endif()
add_executable(bench_floor bench/floor.cpp "${TQ_FONT_SOURCE}")
target_include_directories(bench_floor PRIVATE src)
target_link_libraries(bench_floor PRIVATE GLUT::GLUT OpenGL::GL)
