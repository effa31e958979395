# The real program ended from outside under Xvfb: its display killed, and
# SIGTERM, SIGINT and SIGHUP, at three screens (tests/window/outside_end.sh;
# run it by hand with a larger count for more kills).
if(NOT TQ_WINDOW OR NOT TARGET window_probe)
  return()
endif()

add_test(NAME window_outside_end
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/window/outside_end.sh"
                 "$<TARGET_FILE:window_probe>" "$<TARGET_FILE:tamberlow>" 3)
# The time limit only catches a hang: eighteen starts of the program, on a
# machine loaded many times over and under the sanitizers, take minutes.
set_tests_properties(window_outside_end PROPERTIES TIMEOUT 1800 SKIP_RETURN_CODE 77 LABELS window
                     ENVIRONMENT "${TQ_WINDOW_TEST_ENVIRONMENT}")
