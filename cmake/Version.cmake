# The version the programs print, in ${CMAKE_BINARY_DIR}/generated/common/Version.h
# (kovra::kVersionText). The engine's include path has the folder, so every front end sees it;
# targets whose sources include the header add a dependency on kovra_version, so that it is up to
# date before they compile.
set(KOVRA_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/common/Version.h)
set(kovra_write_version ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DVERSION=${PROJECT_VERSION} -DOUTPUT=${KOVRA_VERSION_HEADER}
    -P ${CMAKE_CURRENT_LIST_DIR}/WriteVersion.cmake)
execute_process(COMMAND ${kovra_write_version} COMMAND_ERROR_IS_FATAL ANY)
add_custom_target(kovra_version COMMAND ${kovra_write_version}
    BYPRODUCTS ${KOVRA_VERSION_HEADER} VERBATIM)

# The release date the metainfo and the package's changelog carry: SOURCE_DATE_EPOCH when set
# (reproducible builds), else the time of the commit built from, else today.
set(kovra_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT kovra_epoch)
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
            OUTPUT_VARIABLE kovra_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
endif()
set(kovra_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(kovra_epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${kovra_epoch})
endif()
string(TIMESTAMP KOVRA_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KOVRA_RELEASE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${kovra_saved_epoch}")
