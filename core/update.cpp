/*
 * Checks a server for a newer release, offers it to the user and downloads it. The check fetches a
 * small description file, parses it into an offer and compares its version with the running one.
 * Only a complete offer leads to the question, and only a yes to the second download. Both
 * transfers go through bq_dnld, which checks the file name, builds the address and verifies the
 * size of what arrived. The server settings are shared state, so they must be set before a check
 * starts and not during one.
 */
#include "core/update.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/bq.h"
#include "core/locale.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_parse.h"

namespace {

// ---- The update server: settings of the deployment, kept here only ----
// No server is built in: a check then reports a failed download.
const char kUpdateScheme[] = "ftp://";
const char kUpdateHost[] = "";
const char kUpdateUser[] = "brisquel";
// The password is joined at run time from these two parts.
const char kUpdatePasswordStart[] = "";
const char kUpdatePasswordEnd[] = "";
const int kPasswordSize = 16;  // room for the joined password, terminator included

std::string server_scheme = kUpdateScheme;
std::string server_host = kUpdateHost;
std::string server_user = kUpdateUser;
std::string password_start = kUpdatePasswordStart;
std::string password_end = kUpdatePasswordEnd;

const char kDescriptionFile[] = "bq_update.dat";
const int kDescriptionMinSize = 30;
const char kUpdateDirectory[] = "www/images";
const int kUpdateMinSize = 1000;
const int kTimeoutSeconds = 5;

// A downloaded file lands in the application directory under the name the
// server gives: only a plain name may do so, never a path that leaves it.
bool isPlainFileName(const char* name) {
  // Both kinds of slash are refused, as are the two directory names, so "../a" and "a\b" fail
  // while "a.zip" passes.
  if (!name || !*name) return false;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  return strpbrk(name, "/\\") == nullptr;
}

// Joins the two password parts into a zeroed buffer; false when they do not fit.
bool joinPassword(char* password) {
  // The buffer must have kPasswordSize bytes, which leaves 15 characters for both parts together.
  // On failure it is zeroed again, so no cut password remains in it.
  memset(password, 0, kPasswordSize);
  int n = snprintf(password, kPasswordSize, "%s%s", password_start.c_str(), password_end.c_str());
  if (n < 0 || n >= kPasswordSize) {
    memset(password, 0, kPasswordSize);
    return false;
  }
  return true;
}

// One component of a dotted version: its leading number and the text after it.
void versionPart(const char*& p, unsigned long& number, std::string_view& rest) {
  // Once the number reaches this cap further digits are skipped but still consumed, so a long run
  // of digits does not spill into the text part. For "12b.3" the number is 12, the text is "b" and
  // p ends on the 3.
  const unsigned long kCap = 1000000000UL;
  number = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    if (number < kCap) number = number * 10 + (*p - '0');
    ++p;
  }
  const char* start = p;
  while (*p && *p != '.') ++p;
  rest = std::string_view(start, p - start);
  if (*p == '.') ++p;
}

}  // namespace

// A null argument brings back the built-in value of that setting. A given password goes whole into
// the first part and empties the second, as joinPassword puts the two together.
void bqSetUpdateServer(const char* scheme, const char* host, const char* user, const char* password) {
  server_scheme = scheme ? scheme : kUpdateScheme;
  server_host = host ? host : kUpdateHost;
  server_user = user ? user : kUpdateUser;
  if (password) {
    password_start = password;
    password_end.clear();
  } else {
    password_start = kUpdatePasswordStart;
    password_end = kUpdatePasswordEnd;
  }
}

// Returns 1 when the file is in place, -1 when it was refused or could not be fetched, and -2 when
// it arrived with fewer than min_size bytes and was removed.
int bq_dnld(const char* file, const char* directory, int min_size, int flag) {
  if (server_host.empty()) {
    fprintf(stderr, "\n bq_dnld : no update server is configured.");
    fflush(stderr);
    return -1;
  }
  if (!isPlainFileName(file)) {
    fprintf(stderr, "\n bq_dnld : refused file name \"%s\".", file ? file : "(null)");
    fflush(stderr);
    return -1;
  }
  bool has_dir = directory && *directory;
  char url[1024];
  int n = snprintf(url, sizeof(url), "%s%s/%s%s%s", server_scheme.c_str(), server_host.c_str(),
                   has_dir ? directory : "", has_dir ? "/" : "", file);
  // An address that does not fit is refused, since a cut one would name another file.
  if (n < 0 || n >= static_cast<int>(sizeof(url))) return -1;

  const char* app_file = daz_get_app_file(file);
  if (!app_file) return -1;
  char destination[600];
  if (snprintf(destination, sizeof(destination), "%s", app_file) >= static_cast<int>(sizeof(destination)))
    return -1;

  char password[kPasswordSize];
  if (!joinPassword(password)) {
    fprintf(stderr, "\n bq_dnld : the update password is too long.");
    fflush(stderr);
    return -1;
  }
  // User and password go together or not at all: if either is empty, both are passed as null.
  bool credentials = password[0] != 0 && !server_user.empty();
  int got = daz_url_get(url, destination, credentials ? server_user.c_str() : nullptr,
                        credentials ? password : nullptr, kTimeoutSeconds);
  memset(password, 0, sizeof(password));
  if (got != 1) return -1;

  struct stat info;
  // The size test catches a short answer that the transfer itself reported as a success.
  if (stat(destination, &info) == 0 && info.st_size >= min_size) return 1;
  remove(destination);
  return -2;
}

// Compares part by part and returns -1, 0 or 1. Numbers are compared by value, so "1.2" comes
// before "1.10". A string that has ended gives 0 with no text, so "1" equals "1.0". With equal
// numbers the text decides, and "2.0" comes before "2.0b".
int bqCompareVersions(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  while (*a || *b) {
    unsigned long na, nb;
    std::string_view ra, rb;
    versionPart(a, na, ra);
    versionPart(b, nb, rb);
    if (na != nb) return na < nb ? -1 : 1;
    int c = ra.compare(rb);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

// Fills the offer and returns true only when all four fields were found and long enough. The
// fields may come in any order, but a version that is not newer ends the reading at once. On false
// the offer may be partly filled and must not be used.
bool bqReadUpdateDescription(const char* path, bqUpdateOffer* offer) {
  memset(offer, 0, sizeof(*offer));
  FILE* f = path ? fopen(path, "r") : nullptr;
  if (!f) return false;
  bool has_version = false, has_date = false, has_description = false, has_file = false;
  char tag[50];
  if (daz_read_tag(f, tag, sizeof(tag), "<>") > 0 && strcmp(tag, "brisquel-update") == 0) {
    while (daz_read_tag(f, tag, sizeof(tag), "<>") > 0) {
      if (strcmp(tag, "version") == 0) {
        char value[sizeof(offer->version)];
        if (daz_read_tag(f, value, sizeof(value), "<>") > 2) {
          // Nothing to offer when the server's version is not newer than ours.
          if (bqCompareVersions(value, kBqVersion) <= 0) break;
          // The buffer has the size of the field it is copied to, so the whole array can be
          // copied.
          memcpy(offer->version, value, sizeof(value));
          has_version = true;
        }
      } else if (strcmp(tag, "date") == 0) {
        has_date = daz_read_tag(f, offer->date, sizeof(offer->date), "<>") >= 3;
        if (!has_date) offer->date[0] = 0;
      } else if (strcmp(tag, "description") == 0) {
        has_description = daz_read_tag(f, offer->description, sizeof(offer->description), "{}") >= 6;
        if (!has_description) offer->description[0] = 0;
      } else if (strcmp(tag, "file") == 0) {
        has_file = daz_read_tag(f, offer->file, sizeof(offer->file), "<>") >= 6;
        if (!has_file) offer->file[0] = 0;
      }
    }
  }
  fclose(f);
  return has_version && has_date && has_description && has_file;
}

// Returns -1 when there is no application object or the description cannot be fetched or opened,
// and 0 otherwise. That 0 also covers a refused offer and a failed download of the update, which
// the user learns from the messages.
int bqCheckForUpdates() {
  if (!Bq) return -1;
  Bq->notify(getLS("lsk_chkupdate_1", true));
  int got = bq_dnld(kDescriptionFile, nullptr, kDescriptionMinSize, 0);
  Bq->notify("ok");

  char path[600];
  const char* app_file = daz_get_app_file(kDescriptionFile);
  snprintf(path, sizeof(path), "%s", app_file ? app_file : "");
  struct stat info;
  if (got != 1 || stat(path, &info) != 0) {
    Bq->warning(getLS("lsk_chkupdate_2", true), got);
    return -1;
  }
  FILE* probe = fopen(path, "r");
  if (!probe) {
    Bq->warning(getLS("lsk_chkupdate_3", true));
    return -1;
  }
  fclose(probe);

  bqUpdateOffer offer;
  bool offered = bqReadUpdateDescription(path, &offer);
  // Removed as soon as it is parsed, so no description stays behind whichever way the user
  // answers.
  remove(path);
  if (!offered) {
    Bq->info(getLS("lsk_chkupdate_8", true));
    return 0;
  }
  if (!Bq->ask(getLS("lsk_chkupdate_4", true), offer.version, offer.date, offer.description)) return 0;

  Bq->notify(getLS("lsk_chkupdate_5", true));
  // The name comes from the description, and bq_dnld refuses it unless it is a plain file name.
  // The higher minimum of 1000 bytes applies here, against 30 for the description.
  got = bq_dnld(offer.file, kUpdateDirectory, kUpdateMinSize, 0);
  Bq->notify("ok");
  if (got == 1) {
    const char* local = daz_get_app_file(offer.file);
    Bq->info(getLS("lsk_chkupdate_7", true), local ? local : offer.file);
  } else {
    Bq->warning(getLS("lsk_chkupdate_6", true));
  }
  return 0;
}
