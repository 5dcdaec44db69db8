# Each layer of the program is a static library made of every source in its
# folder, so that the program, the tests and the benchmarks link the same code.
# The layers stand in this order and each links only those below it:
#   toolkit < core < model < io < analyses < start < gui;  video stands alone.
# A lower layer reaches a higher one only through operations the higher one
# installs at start-up. The start-up and shutdown sequence of the application
# object (start/) wires every layer, so it is a layer of its own above the
# analyses. Every layer is one folder and every folder one layer.
set(BQ_LAYERS toolkit core model io analyses start gui video)
set(BQ_LAYER_DEPS_toolkit "")
set(BQ_LAYER_DEPS_core bq_toolkit)
set(BQ_LAYER_DEPS_model bq_core)
set(BQ_LAYER_DEPS_io bq_model)
set(BQ_LAYER_DEPS_analyses bq_io)
set(BQ_LAYER_DEPS_start bq_analyses)
set(BQ_LAYER_DEPS_gui bq_start)
set(BQ_LAYER_DEPS_video "")

set(BQ_LAYER_TARGETS "")
foreach(layer IN LISTS BQ_LAYERS)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${layer}/*.cpp ${PROJECT_SOURCE_DIR}/${layer}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/gui/main\\.cpp$")
  if(srcs)
    add_library(bq_${layer} STATIC ${srcs})
    target_link_libraries(bq_${layer} PUBLIC bq_deps ${BQ_LAYER_DEPS_${layer}})
    list(APPEND BQ_LAYER_TARGETS bq_${layer})
  endif()
endforeach()

# The about window's build date comes from a source the build writes every
# time it runs; the script rewrites it only when the day has changed.
set(BQ_BUILD_DATE_SOURCE ${CMAKE_BINARY_DIR}/generated/build_date.cpp)
add_custom_target(build_date
  COMMAND ${CMAKE_COMMAND} -DOUT=${BQ_BUILD_DATE_SOURCE} -P ${PROJECT_SOURCE_DIR}/cmake/BuildDate.cmake
  BYPRODUCTS ${BQ_BUILD_DATE_SOURCE}
  VERBATIM)
target_sources(bq_gui PRIVATE ${BQ_BUILD_DATE_SOURCE})
add_dependencies(bq_gui build_date)

add_library(bq_all INTERFACE)
target_link_libraries(bq_all INTERFACE ${BQ_LAYER_TARGETS} bq_deps)
