// Update check: downloads the update description from the update server, tells
// the user when a newer version is offered and downloads it on request.
// Nothing in the application calls it.
#pragma once

// The update server of this deployment. The built-in defaults are empty (no
// server), so that a check fails cleanly; a null argument restores the
// built-in value of that item. `scheme` is the URL start, such as "ftp://".
void bqSetUpdateServer(const char* scheme, const char* host, const char* user, const char* password);

// Downloads `file` (a plain file name) from the server's `directory` (null or
// empty for its root) into the application-directory file of the same name.
// 1 when it arrived with at least min_size bytes; -1 when the download failed
// (or no server is configured, or the name or URL is unusable); -2 when the
// file is missing or too small afterwards (then it is removed). `flag` is unused.
int bq_dnld(const char* file, const char* directory, int min_size, int flag);

// What an update description offers; each text is empty when the description
// does not give a usable value.
struct bqUpdateOffer {
  char version[20];
  char date[20];
  char description[2000];
  char file[100];
};

// Reads an update description file. True when it offers an update: its first
// tag is <brisquel-update> and it gives a version newer than this program's, a
// date, a description and a file name.
bool bqReadUpdateDescription(const char* path, bqUpdateOffer* offer);

// Compares two dotted version texts number by number ("3.10" is above "3.2"):
// below 0, 0 or above 0 as a is older, the same or newer.
int bqCompareVersions(const char* a, const char* b);

// The whole check, reported through the application object: -1 when the
// description could not be had, else 0.
int bqCheckForUpdates();
