# Every library the project uses, found once for the whole tree (all are Debian packages that
# scripts/setup.sh installs).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(fmt REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
find_package(CLI11 REQUIRED)
# The reference server: its event-driven HTTP(S) layer (Asio and Beast, header-only), PostgreSQL's
# client library, and cpp-httplib, the client of the tests, benchmarks and load generator.
find_package(Boost 1.74 REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
# Local days and clocks from the tz database: g++ 12's <chrono> has no time zones yet, so Debian's
# date library (libhowardhinnant-date-dev) reads the system's tzdata instead.
find_package(date REQUIRED)
find_package(TinyGLTF QUIET)

# Dear ImGui (libimgui-dev) for the debug GUI. Its SDL2 and OpenGL 3 back-ends are compiled here from
# the sources Debian ships under the package's doc folder; the GL back-end takes its functions from
# libepoxy like the renderer, instead of loading libGL on its own (which misses EGL contexts).
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
set(IMGUI_BACKENDS_DIR /usr/share/doc/libimgui-dev/examples/backends CACHE PATH
    "Folder of the Dear ImGui back-end sources (imgui_impl_sdl.cpp, imgui_impl_opengl3.cpp)")
foreach(backend imgui_impl_sdl.cpp imgui_impl_opengl3.cpp)
    if(NOT EXISTS ${IMGUI_BACKENDS_DIR}/${backend})
        message(FATAL_ERROR "Dear ImGui: ${IMGUI_BACKENDS_DIR}/${backend} is missing (install libimgui-dev)")
    endif()
endforeach()
add_library(imgui_backends STATIC ${IMGUI_BACKENDS_DIR}/imgui_impl_sdl.cpp ${IMGUI_BACKENDS_DIR}/imgui_impl_opengl3.cpp)
target_include_directories(imgui_backends SYSTEM PUBLIC ${IMGUI_INCLUDEDIR} ${IMGUI_INCLUDEDIR}/backends)
target_compile_definitions(imgui_backends PRIVATE IMGUI_IMPL_OPENGL_LOADER_CUSTOM)
# Not our code: its warnings are not ours to fix.
target_compile_options(imgui_backends PRIVATE -include epoxy/gl.h -w)
target_link_libraries(imgui_backends PUBLIC PkgConfig::IMGUI PkgConfig::SDL2 PkgConfig::EPOXY)
