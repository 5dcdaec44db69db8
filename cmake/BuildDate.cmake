# Writes the day of the build into the source OUT, run by every build:
#   cmake -DOUT=<file> -P BuildDate.cmake
# The file is rewritten only when the day differs from the one it holds, so a
# build made the same day leaves it, and the object compiled from it, alone,
# and a build made on another day compiles it again with its own day.
# string(TIMESTAMP) takes SOURCE_DATE_EPOCH when it is set, so that a build
# can be made to carry a given day.
if(NOT OUT)
  message(FATAL_ERROR "BuildDate.cmake needs -DOUT=<file>")
endif()
string(TIMESTAMP day "%b %d %Y")
string(CONCAT text "// Written by every build (cmake/BuildDate.cmake): the day of the build.\n"
       "#include \"gui/build_date.h\"\n\nconst char kBqBuildDate[] = \"${day}\";\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
