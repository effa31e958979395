# The game in the browser: the same game and platform over the web backend
# (src/platform/web/), built with Emscripten (configure with emcmake and
# -DTQ_WEB=ON). No threads: the game runs on the page's own thread and its
# waits suspend it through Asyncify, so the built site needs no special
# headers from the web server.
#
#   tq_web                    the web backend (a static library)
#   tamberlow                 the game (tamberlow.js and tamberlow.wasm)
#   site/                     all a web server needs: index.html, the page's
#                             script and style, the game's .js and .wasm
#
# tq_web_program(NAME SOURCES... SITE_DIR DIR) builds another program over
# the web backend (its own main() calling run_web) into a site of its own.

if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "TQ_WEB needs Emscripten: emcmake cmake -S . -B build-web -DTQ_WEB=ON")
endif()

# What the C++ library of Emscripten 3.1.6 lacks of C++20 (source_location,
# bit_cast).
target_include_directories(tq_core SYSTEM BEFORE PUBLIC "${CMAKE_SOURCE_DIR}/src/platform/web/compat")
# The game ends by an exception that unwinds it (ProgramEnd).
target_compile_options(tq_core PUBLIC -fexceptions)
target_link_options(tq_core PUBLIC -fexceptions)

# The 8 x 16 code page 437 font, turned into C++ by the converter of the
# desktop build, compiled here for this machine (the build's own compiler
# makes WebAssembly).
set(TQ_CONSOLE_FONT "/usr/share/consolefonts/default8x16.psf.gz" CACHE FILEPATH
    "PC screen font of 256 glyphs of 8 x 16 in code page 437 order")
if(NOT EXISTS "${TQ_CONSOLE_FONT}")
  message(FATAL_ERROR "Console font ${TQ_CONSOLE_FONT} not found (Debian package console-data)")
endif()
find_program(TQ_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
set(TQ_FONT_TOOL "${CMAKE_BINARY_DIR}/host/psf_to_cpp")
set(TQ_FONT_TOOL_SOURCE "${CMAKE_SOURCE_DIR}/tools/psf_to_cpp.cpp")
if(NOT EXISTS "${TQ_FONT_TOOL}" OR "${TQ_FONT_TOOL_SOURCE}" IS_NEWER_THAN "${TQ_FONT_TOOL}")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/host")
  execute_process(
    COMMAND "${TQ_HOST_CXX}" -std=c++17 -O1 -o "${TQ_FONT_TOOL}" "${TQ_FONT_TOOL_SOURCE}"
    RESULT_VARIABLE tq_font_tool_result)
  if(NOT tq_font_tool_result EQUAL 0)
    message(FATAL_ERROR "The font converter could not be built with ${TQ_HOST_CXX}")
  endif()
endif()
set(TQ_FONT_SOURCE "${CMAKE_BINARY_DIR}/generated/font_data.cpp")
add_custom_command(
  OUTPUT "${TQ_FONT_SOURCE}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND "${TQ_FONT_TOOL}" "${TQ_CONSOLE_FONT}" "${TQ_FONT_SOURCE}"
  DEPENDS "${TQ_FONT_TOOL}" "${TQ_CONSOLE_FONT}"
  COMMENT "Embedding the console font"
  VERBATIM)

# The web backend, with the parts it shares with the desktop window: the
# page's picture and the error box's drawing.
file(GLOB TQ_WEB_SOURCES CONFIGURE_DEPENDS src/platform/web/*.cpp)
list(FILTER TQ_WEB_SOURCES EXCLUDE REGEX "src/platform/web/main\\.cpp$")
add_library(tq_web STATIC ${TQ_WEB_SOURCES}
  src/platform/host/render.cpp src/platform/host/error_box.cpp "${TQ_FONT_SOURCE}")
target_include_directories(tq_web PUBLIC src)
target_link_libraries(tq_web PUBLIC tq_core)
# The backend's files.cpp takes the place of fsync, fdatasync, flock,
# fallocate, getgrouplist and nanosleep of the C library, for every caller
# (--wrap).
target_link_options(tq_web INTERFACE
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=16777216
  -sENVIRONMENT=web
  -sEXIT_RUNTIME=0
  -sINCOMING_MODULE_JS_API=[print,printErr,onRuntimeInitialized,onAbort,preRun,locateFile,noInitialRun,arguments]
  -sEXPORTED_RUNTIME_METHODS=[FS,stringToUTF8,UTF8ToString]
  -sFILESYSTEM=1
  -Wl,--wrap=fsync -Wl,--wrap=fdatasync -Wl,--wrap=flock -Wl,--wrap=fallocate -Wl,--wrap=nanosleep
  -Wl,--wrap=getgrouplist
  "SHELL:-s ERROR_ON_UNDEFINED_SYMBOLS=1")

set(TQ_WEB_PAGE_FILES
  "${CMAKE_SOURCE_DIR}/web/index.html"
  "${CMAKE_SOURCE_DIR}/web/page.js"
  "${CMAKE_SOURCE_DIR}/web/page.css")

# NAME: a program over the web backend; its site (SITE_DIR) holds the page
# and NAME.js / NAME.wasm, the page loading NAME.js. The target NAME_site
# (built by default) assembles it.
function(tq_web_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SITE_DIR" "SOURCES")
  set(sources ${arg_SOURCES} ${arg_UNPARSED_ARGUMENTS})
  if(NOT arg_SITE_DIR)
    set(arg_SITE_DIR "${CMAKE_CURRENT_BINARY_DIR}/site-${name}")
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES SUFFIX ".js")
  # Debian's Emscripten runs its JavaScript optimizer at the link with the
  # node on PATH, which finds Debian's modules (acorn) only through NODE_PATH.
  set_target_properties(${name} PROPERTIES RULE_LAUNCH_LINK
    "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")
  target_link_libraries(${name} PRIVATE tq_web)
  set(out "${arg_SITE_DIR}")
  add_custom_command(
    OUTPUT "${out}/index.html" "${out}/page.js" "${out}/page.css" "${out}/${name}.js" "${out}/${name}.wasm"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different
            "$<TARGET_FILE_DIR:${name}>/${name}.js" "$<TARGET_FILE_DIR:${name}>/${name}.wasm" "${out}/"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different
            "${CMAKE_SOURCE_DIR}/web/page.js" "${CMAKE_SOURCE_DIR}/web/page.css" "${out}/"
    COMMAND "${CMAKE_COMMAND}" "-DIN=${CMAKE_SOURCE_DIR}/web/index.html" "-DOUT=${out}/index.html"
            "-DPROGRAM=${name}" -P "${CMAKE_SOURCE_DIR}/cmake/web_page.cmake"
    DEPENDS ${name} ${TQ_WEB_PAGE_FILES} "${CMAKE_SOURCE_DIR}/cmake/web_page.cmake"
    COMMENT "Assembling the site of ${name} in ${out}"
    VERBATIM)
  add_custom_target(${name}_site ALL DEPENDS "${out}/index.html")
endfunction()

tq_web_program(tamberlow SOURCES src/platform/web/main.cpp SITE_DIR "${CMAKE_BINARY_DIR}/site")
