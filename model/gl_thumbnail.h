// Scene thumbnails: the scene's outlines seen from above, fitted to a small
// image, read back from the GL back buffer.
#pragma once

class Groupe;

// Draws the scene's edge lines (or face outlines) from above over a pale
// yellow background in the w x h bottom-left corner of the back buffer and
// reads it into `out` (w x h x 3 bytes, RGB, first row on top). The whole
// back buffer is cleared first.
void glVignetteGroupe(Groupe* scene, int w, int h, unsigned char* out);
