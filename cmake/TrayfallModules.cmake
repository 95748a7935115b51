# Helpers that keep each folder's CMakeLists to a line or two: a module is every .cpp in its folder.

# The headers most library files include, directly or through the scene and prefab headers:
# parsing them is about a third of a library file's compile time. A module of at least
# TRAYFALL_PCH_MIN_SOURCES files compiles them once (smaller ones would spend more on the
# precompiled header than they save). TRAYFALL_PCH=OFF builds without, which shows a file that
# uses one of these headers without including it.
option(TRAYFALL_PCH "Precompile the common headers of the larger libraries" ON)
set(TRAYFALL_PCH_MIN_SOURCES 8 CACHE STRING "Smallest library (in .cpp files) that gets a precompiled header")
set(TRAYFALL_LIBRARY_PCH <algorithm> <cmath> <functional> <map> <memory> <string> <vector>
    <fmt/format.h> <nlohmann/json.hpp>
    ${PROJECT_SOURCE_DIR}/engine/core/Log.h ${PROJECT_SOURCE_DIR}/engine/core/Node.h
    ${PROJECT_SOURCE_DIR}/engine/core/Prefab.h ${PROJECT_SOURCE_DIR}/engine/core/Runtime.h)

# tf_module(<target> <dir> [DEPS <libs...>])
# A static library of every .cpp below <dir>; an interface library while the folder has none, so
# dependants link it before its sources exist.
function(tf_module target dir)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC ${ARG_DEPS})
        list(LENGTH sources count)
        if(TRAYFALL_PCH AND count GREATER_EQUAL TRAYFALL_PCH_MIN_SOURCES)
            target_precompile_headers(${target} PRIVATE ${TRAYFALL_LIBRARY_PCH})
        endif()
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# Components register themselves from static initialisers; whole-archive linking keeps those
# object files in every program even when nothing names the class directly. The archives go in
# front of the objects with raw linker flags (CMake refuses one library with and without the
# WHOLE_ARCHIVE feature), and are linked normally as well for their usage requirements.
function(tf_link_whole target)
    set(archives)
    foreach(lib ${ARGN})
        get_target_property(kind ${lib} TYPE)
        if(kind STREQUAL "STATIC_LIBRARY")
            list(APPEND archives $<TARGET_FILE:${lib}>)
            add_dependencies(${target} ${lib})
            set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${lib}>)
        endif()
        target_link_libraries(${target} PRIVATE ${lib})
    endforeach()
    if(archives)
        # One SHELL: option per call: separate options would be de-duplicated across calls, leaving
        # the archives of a second call outside any --whole-archive.
        list(JOIN archives " " joined)
        target_link_options(${target} PRIVATE "SHELL:LINKER:--whole-archive ${joined} LINKER:--no-whole-archive")
    endif()
endfunction()
