// The surface types file "surface_props.dat": the named surface properties
// the user keeps between runs, an XML list of surface_type elements.
#pragma once

#include "core/gui_services.h"

// Reads the surface types of a file and registers each (kind 126) under its
// name. A missing or unreadable file is skipped silently. The XML reader's
// result (1 on success).
int bqLoadSurfaceProps(const char* path);

// Writes every registered surface type. 1, or -1 after an error message; the
// file is replaced only once wholly written, so a failed save keeps the old
// one.
int bqSaveSurfaceProps(const char* path);

// Inside an XML start handler: a surface_type element's attributes make a new
// surface-properties record (defaults for what is absent), registered under
// its non-empty name and reported to `progress` (126, 0) when given.
void bqParseSurfaceType(const char** attributes, bqLoadProgressFn progress);
