// Plain services of the toolkit: application and annexes directories, file
// choosers, file names, copying and removing files, URLs, commands, idle
// functions and timers, colour chooser and screen size.
#pragma once

// ---- Directories ----
// Application directory from the running executable's path: its directory
// followed by "../../../"; the annexes directory becomes that + "Annexes/".
void daz_set_app_dir_2(const char* executable_path);
// Application directory as given (the caller supplies the trailing '/'); the
// annexes directory becomes it + "Annexes/".
void daz_set_app_dir(const char* directory);
// Annexes directory, with a '/' appended when missing.
void daz_set_annexes_dir(const char* directory);
// Application (annexes) directory + name, in a static buffer that the next call
// overwrites; null for null or when the path does not fit (600 bytes).
const char* daz_get_app_file(const char* name);
const char* daz_get_annexes_file(const char* name);

// ---- Choosers (modal) ----
// Open (several files) or save dialog; filter as "label\tpattern\n" lines, null
// for all files; preset: the proposed name. The chosen path with '\\' turned
// into '/', or null when cancelled. Paths stay valid until the next dialog.
const char* daz_get_file(int save, const char* filter, const char* preset);
// The same dialog opened in `directory` (null: where the last one ended).
const char* daz_get_file_in(int save, const char* filter, const char* preset, const char* directory);
const char* daz_get_dir(const char* preset);
int daz_get_opened_files_count();
const char* daz_get_opened_file(int i);
int daz_get_files_filter_value();
// The colour chooser on an r, g, b triple in 0..1, written back on acceptance:
// 1 accepted, 0 cancelled.
int daz_get_color(float* rgb);

// ---- File names (results point into the argument) ----
const char* daz_filename_name(const char* path);
// Directory part of the path without its trailing '/', into a buffer of `size`
// bytes (always terminated); returns the length stored.
int daz_filename_dir(const char* path, char* buffer, int size);
const char* daz_filename_ext(const char* name);
// The name with its extension replaced by `extension` (given without '.') into
// a destination of `size` bytes (may be the name's own buffer). Returns the
// extension inside the destination, or null (destination untouched) when the
// result does not fit.
char* daz_filename_set_ext(char* destination, const char* name, const char* extension, int size);
int daz_filename_match(const char* a, const char* b);
const char* daz_filename_name_relative(const char* path);
int daz_filename_isdir(const char* path, bool follow_links);

// ---- Files, commands, URLs ----
// 1, or -1 (null argument, cannot open source or target), -2 read error,
// -3 write error.
int daz_file_copy(const char* source, const char* destination);
// Creates the directory and any missing parents: 1 when it exists afterwards,
// -1 otherwise.
int daz_directory_create(const char* path);
// Removes the directory and everything in it (links are removed, not followed):
// 0 on success, else the first failing result (-1 when it cannot be opened).
int daz_directory_delete(const char* path);
// Runs "executable arguments" in the background from `directory` through the
// shell: 1 started, -1 no such executable or command not found, -10 no shell.
int daz_system(const char* executable, const char* arguments, const char* directory);
// Opens the URL (a text starting with '/' is a file path) in the desktop's
// default handler: 1 started (also for null), -1 or -2 on failure.
int daz_url_open(const char* url);
// Downloads the URL into the destination file: 1 success, -1 failure (no file
// is left then). User and password are used when both are given.
int daz_url_get(const char* url, const char* destination, const char* user, const char* password,
                int timeout_seconds);
// One request, the response to the standard output: libcurl's code (0 success)
// or -1.
int daz_url_post(const char* url, const char* user, const char* password);

// ---- Event loop, idle functions, timers ----
typedef void (*daz_callback_fn)(void* data);
int daz_run();
double daz_wait(double seconds);
// Slot 0..9, or -1 (null function, no free slot, no memory). The function runs
// when the loop is idle, then the loop sleeps sleep_ms when above 0.
int daz_idle_add(daz_callback_fn function, int sleep_ms, void* data);
void daz_idle_remove(daz_callback_fn function, void* data);
int daz_idle_has(daz_callback_fn function, void* data);
// FLTK timeouts with the delay raised to at least 0.1 s.
void daz_timeout_add(daz_callback_fn callback, void* data, double seconds);
void daz_timeout_repeat(daz_callback_fn callback, void* data, double seconds);
int daz_timeout_has(daz_callback_fn callback, void* data);
void daz_timeout_remove(daz_callback_fn callback, void* data);
// nanosleep's result; 1000 ms or more returns -1 at once.
int daz_sleep(int milliseconds);

// ---- Screen and members without function here ----
// Pixels, or pixels x 25.6 / 72 truncated when in_mm.
int daz_screen_width(bool in_mm);
int daz_screen_height(bool in_mm);
const char* daz_utf8_to_locale(const char* text);
const char* daz_locale_to_utf8(const char* text);
const char* daz_clipboard_get_text();
int daz_clipboard_set_text(const char* text);
int daz_print_file(const char* path);
int daz_filelink_create(const char* target, const char* link);

// ---- Clean-up of the idle records (daz_clean calls it) ----
void daz_idle_clean();
