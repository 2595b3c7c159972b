# Writes the version header: the project's version, and the commit when the sources are a git
# checkout of their own (an unpacked tarball inside some other repository gets the version alone).
# Run at configure time and again at every build, so that a new commit shows without a new
# configure; the header is rewritten only when its text changes, so only what includes it builds
# again. Takes SOURCE_DIR, VERSION and OUTPUT.
set(text "${VERSION}")
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
    execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} rev-parse --show-toplevel
        OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed)
        file(REAL_PATH "${top}" top)
        file(REAL_PATH "${SOURCE_DIR}" source)
    endif()
    if(NOT failed AND top STREQUAL source)
        execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} describe --always --dirty
            OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
            RESULT_VARIABLE failed)
        if(NOT failed AND described)
            set(text "${VERSION} (git ${described})")
        endif()
    endif()
endif()
file(CONFIGURE OUTPUT "${OUTPUT}" @ONLY CONTENT [[
#pragma once
// Written by cmake/WriteVersion.cmake; edit the version in the top CMakeLists.txt.

namespace kovra {

// "0.1.0 (git 1a2b3c4)" from a checkout, "0.1.0" otherwise.
inline constexpr char kVersionText[] = "@text@";

}  // namespace kovra
]])
