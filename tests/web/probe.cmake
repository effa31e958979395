# The window tests' demo built for the browser, for the web key tests: its
# site (the page and web_probe.js / web_probe.wasm) in build-web/probe-site/.
if(NOT COMMAND tq_web_program)
  return()
endif()
tq_web_program(web_probe SOURCES tests/web/probe_web.cpp tests/window/probe_demo.cpp
               SITE_DIR "${CMAKE_BINARY_DIR}/probe-site")
target_include_directories(web_probe PRIVATE tests/window)
