# Tests of the real window under Xvfb: the program and a probe built on the
# same platform are started in fresh folders, typed at with xdotool, and
# their window is read back from screenshots.
if(NOT TQ_WINDOW)
  return()
endif()

add_executable(window_probe tests/window/window_probe.cpp tests/window/probe_demo.cpp tests/window/driver.cpp
               tests/window/page_reader.cpp tests/window/x_window.cpp)
target_link_libraries(window_probe PRIVATE tq_host X11::X11 X11::Xext X11::Xtst X11::Xdamage)
if(TARGET OpenGL::GLX)
  target_link_libraries(window_probe PRIVATE OpenGL::GLX)
endif()

# Under the sanitizers, LeakSanitizer finds blocks that Mesa's software
# driver (swrast_dri.so) still holds when the program ends. The driver is
# unloaded before the report, which then cannot name it; so the program
# under test runs with the driver preloaded (after the AddressSanitizer
# runtime, which must come first), which keeps it loaded, and the
# suppression file names the driver alone. The scripts give
# TQ_PROGRAM_PRELOAD to the program under test only, not to the X tools.
set(TQ_WINDOW_TEST_ENVIRONMENT "")
if(TQ_SANITIZE)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libasan.so
                  OUTPUT_VARIABLE tq_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_file(TQ_DISPLAY_DRIVER swrast_dri.so
            PATHS "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri" /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
  list(APPEND TQ_WINDOW_TEST_ENVIRONMENT
       "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/window/display_driver.supp")
  if(TQ_DISPLAY_DRIVER AND EXISTS "${tq_asan_runtime}")
    list(APPEND TQ_WINDOW_TEST_ENVIRONMENT "TQ_PROGRAM_PRELOAD=${tq_asan_runtime} ${TQ_DISPLAY_DRIVER}")
  endif()
endif()

# Each check's time limit only catches a hang: the waits inside give up
# after a minute each.
foreach(check IN ITEMS keys pause_keys game_keys colours error_box resize close title startup)
  add_test(NAME window_${check}
           COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/window/run_window_test.sh" ${check}
                   "$<TARGET_FILE:window_probe>" "$<TARGET_FILE:tamberlow>")
  set_tests_properties(window_${check} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 LABELS window
                       ENVIRONMENT "${TQ_WINDOW_TEST_ENVIRONMENT}")
endforeach()
