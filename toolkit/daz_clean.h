// Releases the toolkit at program exit.
#pragma once

void daz_clean();
