# Every external library the program links, gathered behind one interface target.
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(Threads REQUIRED)

pkg_check_modules(FTGL REQUIRED IMPORTED_TARGET ftgl)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(DIME REQUIRED IMPORTED_TARGET dime)
# Debian's dime.pc hands out the flags dime itself was built with (-g -O2 and
# hardening). Passed on, they set every target's optimisation and debug level
# and override the build type's; keep only the hardening, and not in the
# sanitizer build, whose checks cover the same calls and whose unoptimised test
# programs could not take _FORTIFY_SOURCE.
get_target_property(dime_options PkgConfig::DIME INTERFACE_COMPILE_OPTIONS)
list(FILTER dime_options EXCLUDE REGEX "^-(g|O)")
if(BQ_SANITIZE)
  list(FILTER dime_options EXCLUDE REGEX "_FORTIFY_SOURCE")
endif()
set_property(TARGET PkgConfig::DIME PROPERTY INTERFACE_COMPILE_OPTIONS "${dime_options}")
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)

# lib3ds 1.3 ships no pkg-config file.
find_library(LIB3DS_LIBRARY NAMES 3ds REQUIRED)
find_path(LIB3DS_INCLUDE_DIR lib3ds/file.h REQUIRED)

# fltk-config knows the X11, image and GL libraries of Debian's FLTK build;
# it omits libGL and libGLU, which are linked explicitly below.
find_program(FLTK_CONFIG fltk-config REQUIRED)
execute_process(COMMAND ${FLTK_CONFIG} --use-gl --use-images --cxxflags
                OUTPUT_VARIABLE FLTK_CXXFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${FLTK_CONFIG} --use-gl --use-images --ldflags
                OUTPUT_VARIABLE FLTK_LDFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(FLTK_CXXFLAGS UNIX_COMMAND "${FLTK_CXXFLAGS}")
separate_arguments(FLTK_LDFLAGS UNIX_COMMAND "${FLTK_LDFLAGS}")

add_library(bq_deps INTERFACE)
target_include_directories(bq_deps INTERFACE ${PROJECT_SOURCE_DIR} ${LIB3DS_INCLUDE_DIR})
target_compile_options(bq_deps INTERFACE ${FLTK_CXXFLAGS})
target_link_libraries(bq_deps INTERFACE
  PkgConfig::FTGL PkgConfig::FREETYPE PkgConfig::DIME PkgConfig::PNG PkgConfig::EXPAT
  PkgConfig::CURL PkgConfig::ZLIB ${LIB3DS_LIBRARY}
  ${FLTK_LDFLAGS} OpenGL::GL OpenGL::GLU Threads::Threads X11 m)
