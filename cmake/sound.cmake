# The sound device over OpenAL Soft.
find_package(OpenAL REQUIRED)
add_library(tq_sound STATIC src/platform/host_sound.cpp)
target_include_directories(tq_sound PUBLIC src ${OPENAL_INCLUDE_DIR})
target_link_libraries(tq_sound PUBLIC ${OPENAL_LIBRARY} Threads::Threads)
