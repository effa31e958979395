# The sound device over OpenAL Soft.
find_package(OpenAL REQUIRED)
add_library(tq_sound STATIC src/platform/host/sound.cpp)
target_include_directories(tq_sound PUBLIC src ${OPENAL_INCLUDE_DIR})
target_link_libraries(tq_sound PUBLIC ${OPENAL_LIBRARY} Threads::Threads)

# Opens and closes the sound device as the program does at its start; its exit
# code tells scripts/play.sh whether the game can play with sound here.
add_executable(tq_sound_check tools/sound_check.cpp)
target_link_libraries(tq_sound_check PRIVATE tq_sound)

# Its test plays a tune through OpenAL Soft's wave-file writer and reads the
# recording back. Registered once the testing switch and GoogleTest are known.
function(tq_add_sound_tests)
  if(NOT BUILD_TESTING)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_executable(tq_sound_tests tests/sound/sound_wave_test.cpp)
  target_link_libraries(tq_sound_tests PRIVATE tq_sound tq_core GTest::gtest GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(tq_sound_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
endfunction()
cmake_language(DEFER CALL tq_add_sound_tests)
