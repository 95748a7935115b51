# Helpers that keep each folder's CMakeLists to a line or two: a module is every .cpp in its folder.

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
