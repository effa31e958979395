# Tests of the real window under Xvfb: the program and a probe built on the
# same platform are started in fresh folders, typed at with xdotool, and
# their window is read back from screenshots.
if(NOT TQ_WINDOW)
  return()
endif()

add_executable(window_probe tests/window/window_probe.cpp)
target_link_libraries(window_probe PRIVATE tq_host X11::X11 ${CMAKE_DL_LIBS})

foreach(check IN ITEMS keys pause_keys game_keys colours error_box resize close title startup)
  add_test(NAME window_${check}
           COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/tests/window/run_window_test.sh" ${check}
                   "$<TARGET_FILE:window_probe>" "$<TARGET_FILE:tamberlow>")
  set_tests_properties(window_${check} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77 LABELS window)
endforeach()
