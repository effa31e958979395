# What the real program reads of a half-written pair under Xvfb: a journal
# whose writes fail for good (strace's fault injection), another user's
# journal in a shared folder, a planted record of the earlier format
# (tests/window/saves_readers.sh; needs root for the second user).
if(NOT TQ_WINDOW OR NOT TARGET window_probe)
  return()
endif()

add_executable(saves_helper tests/window/saves_helper.cpp)
target_link_libraries(saves_helper PRIVATE tq_core)

add_test(NAME window_saves_readers
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/window/saves_readers.sh"
                 "$<TARGET_FILE:window_probe>" "$<TARGET_FILE:tamberlow>" "$<TARGET_FILE:saves_helper>")
# The time limit only catches a hang: three starts of the program.
set_tests_properties(window_saves_readers PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77 LABELS window
                     ENVIRONMENT "${TQ_WINDOW_TEST_ENVIRONMENT}")
