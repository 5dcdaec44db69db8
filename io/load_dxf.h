// AutoCAD DXF scenes: dime reads the drawing and converts it to VRML 2.0
// text in a temporary file, which the VRML reader then reads. The conversion
// runs in a child process: a drawing that makes dime fail hard (a file cut
// short can) ends in an error message, never in the program stopping.
//
// The temporary file is made in the directory named by TMPDIR (/tmp when it
// is unset or empty), never in the application's directory, and it is removed
// whatever happens once it exists.
#pragma once

#include <string>

#include "io/load_exchange.h"

// The directory where the conversion writes its temporary file, without a
// trailing '/'.
std::string dxf_temp_directory();
