# The build lays out a runnable application tree:
#   app/brisquel, app/Annexes/{fonts,icones,locale,meteo}, app/doc
# The program finds its resources relative to its own executable.
set(BQ_APP_DIR ${CMAKE_BINARY_DIR}/app)
set(BQ_FONT_DIRS /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/dejavu)

# Free, metric-compatible fonts stand under the file names the program expects.
set(BQ_FONT_MAP
  arial.ttf=LiberationSans-Regular.ttf
  arialbd.ttf=LiberationSans-Bold.ttf
  ariali.ttf=LiberationSans-Italic.ttf
  cour.ttf=LiberationMono-Regular.ttf
  courbd.ttf=LiberationMono-Bold.ttf
  couri.ttf=LiberationMono-Italic.ttf
  times.ttf=LiberationSerif-Regular.ttf
  timesbd.ttf=LiberationSerif-Bold.ttf
  timesi.ttf=LiberationSerif-Italic.ttf
  verdana.ttf=DejaVuSans.ttf
  verdanab.ttf=DejaVuSans-Bold.ttf
  verdanai.ttf=DejaVuSans-Oblique.ttf
  comic.ttf=DejaVuSansCondensed.ttf
  comicbd.ttf=DejaVuSansCondensed-Bold.ttf
  myriadpro-light.otf=DejaVuSans-ExtraLight.ttf
  myriadpro-lightit.otf=DejaVuSansCondensed-Oblique.ttf
  myriadpro-lightsemiext.otf=DejaVuSansCondensed.ttf
  myriadpro-regular.otf=DejaVuSans.ttf)

set(font_outputs "")
foreach(pair IN LISTS BQ_FONT_MAP)
  string(REPLACE "=" ";" parts ${pair})
  list(GET parts 0 target_name)
  list(GET parts 1 source_name)
  unset(source_path)
  foreach(dir IN LISTS BQ_FONT_DIRS)
    if(EXISTS ${dir}/${source_name})
      set(source_path ${dir}/${source_name})
      break()
    endif()
  endforeach()
  if(NOT source_path)
    message(FATAL_ERROR "Font ${source_name} not found: run scripts/install-deps.sh")
  endif()
  set(out ${BQ_APP_DIR}/Annexes/fonts/${target_name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${source_path} ${out}
    DEPENDS ${source_path} VERBATIM)
  list(APPEND font_outputs ${out})
endforeach()

# Locale strings, weather files, icons and help pages are the project's own sources.
file(GLOB_RECURSE annex_sources CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/Annexes/locale/* ${PROJECT_SOURCE_DIR}/Annexes/meteo/*
     ${PROJECT_SOURCE_DIR}/Annexes/icones/* ${PROJECT_SOURCE_DIR}/doc/*)
set(annex_outputs "")
foreach(src IN LISTS annex_sources)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
  set(out ${BQ_APP_DIR}/${rel})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${src} ${out}
    DEPENDS ${src} VERBATIM)
  list(APPEND annex_outputs ${out})
endforeach()

# The icons are the project's own drawings, made by a script at build time;
# no generated image is committed. The script names its outputs (--list), so
# the rule runs again whenever one is missing or the script changes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(BQ_ICON_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/make_icons.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BQ_ICON_SCRIPT})
execute_process(COMMAND ${Python3_EXECUTABLE} ${BQ_ICON_SCRIPT} --list
                OUTPUT_VARIABLE icon_names RESULT_VARIABLE icon_list_result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT icon_list_result EQUAL 0)
  message(FATAL_ERROR "scripts/make_icons.py --list failed")
endif()
string(REPLACE "\n" ";" icon_names "${icon_names}")
set(icon_outputs "")
foreach(name IN LISTS icon_names)
  list(APPEND icon_outputs ${BQ_APP_DIR}/Annexes/icones/${name})
endforeach()
add_custom_command(OUTPUT ${icon_outputs}
  COMMAND ${Python3_EXECUTABLE} ${BQ_ICON_SCRIPT} ${BQ_APP_DIR}/Annexes/icones
  DEPENDS ${BQ_ICON_SCRIPT}
  COMMENT "Drawing the icons" VERBATIM)

add_custom_target(app_tree ALL DEPENDS ${font_outputs} ${annex_outputs} ${icon_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BQ_APP_DIR}/Annexes/icones ${BQ_APP_DIR}/Annexes/meteo)

add_executable(brisquel ${PROJECT_SOURCE_DIR}/gui/main.cpp)
target_link_libraries(brisquel PRIVATE bq_all)
set_target_properties(brisquel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BQ_APP_DIR})
add_dependencies(brisquel app_tree)
