# The whole game played end to end in the real window under Xvfb: a new
# character, the shop, a spell, the items screen, fights until a win, level-up,
# stats, saving, the high-score table, loading and a restart, and the files.
if(NOT TQ_WINDOW OR NOT TARGET window_probe)
  return()
endif()

add_test(NAME window_full_run
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/window/full_run.sh"
                 "$<TARGET_FILE:window_probe>" "$<TARGET_FILE:tamberlow>")
# The time limit only catches a hang: a whole game, on a machine loaded many
# times over and under the sanitizers, takes minutes.
set_tests_properties(window_full_run PROPERTIES TIMEOUT 1800 SKIP_RETURN_CODE 77 LABELS window
                     ENVIRONMENT "${TQ_WINDOW_TEST_ENVIRONMENT}")
