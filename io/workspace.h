// Opening any file the user hands to the program (scene, workspace, script,
// results file) and saving the user's work as an XML workspace; the surface
// types file.
#pragma once

// Notifies " + Loaded <file>" for a newly registered scene; nothing else. The
// load progress of a run without windows.
void bqConsoleLoadProgress(int kind, int index);
