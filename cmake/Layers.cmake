# Each layer of the program is a static library made of every source in its folder,
# so that the program, the tests and the benchmarks link the same code.
# The layers call each other both ways (the core starts the analyses, the analyses
# use the model), so they are linked as one group that the linker rescans.
set(BQ_LAYERS toolkit core model io analyses gui video)
set(BQ_LAYER_TARGETS "")
foreach(layer IN LISTS BQ_LAYERS)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${layer}/*.cpp ${PROJECT_SOURCE_DIR}/${layer}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/gui/main\\.cpp$")
  if(srcs)
    add_library(bq_${layer} STATIC ${srcs})
    target_link_libraries(bq_${layer} PUBLIC bq_deps)
    list(APPEND BQ_LAYER_TARGETS bq_${layer})
  endif()
endforeach()

add_library(bq_all INTERFACE)
if(BQ_LAYER_TARGETS)
  string(JOIN "," bq_group ${BQ_LAYER_TARGETS})
  target_link_libraries(bq_all INTERFACE "$<LINK_GROUP:RESCAN,${bq_group}>")
endif()
target_link_libraries(bq_all INTERFACE bq_deps)
