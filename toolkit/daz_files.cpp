#include "toolkit/daz_files.h"

#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kAppDirSize = 400;
constexpr int kAnnexesDirSize = 420;
constexpr int kPathSize = 600;

char app_dir[kAppDirSize] = "";
char app_daz_dir[kAnnexesDirSize] = "";

void diagnostic(FILE* stream, const char* text) {
  std::fputs(text, stream);
  std::fflush(stream);
}

// Copies `text` into a buffer of `size` bytes only when it fits whole.
bool copyWhole(char* buffer, int size, const std::string& text) {
  if (static_cast<int>(text.size()) >= size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

const char* joinInto(char* result, const char* dir, const char* name) {
  if (!name) return nullptr;
  const size_t a = std::strlen(dir), b = std::strlen(name);
  if (a + b >= static_cast<size_t>(kPathSize)) {
    std::fprintf(stderr, "\n daz_get_app_file : path too long: %s%s", dir, name);
    std::fflush(stderr);
    return nullptr;
  }
  std::memcpy(result, dir, a);
  std::memcpy(result + a, name, b + 1);
  return result;
}

}  // namespace

// ---------------------------------------------------------------- directories

void daz_set_annexes_dir(const char* directory) {
  if (!directory) return;
  std::string dir = directory;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  if (!copyWhole(app_daz_dir, kAnnexesDirSize, dir))
    diagnostic(stderr, "\n daz_set_annexes_dir : directory too long, not changed");
}

void daz_set_app_dir(const char* directory) {
  if (!directory) return;
  if (!copyWhole(app_dir, kAppDirSize, directory)) {
    diagnostic(stderr, "\n daz_set_app_dir : directory too long, not changed");
    return;
  }
  daz_set_annexes_dir((std::string(app_dir) + "Annexes/").c_str());
}

void daz_set_app_dir_2(const char* executable_path) {
  if (!executable_path) return;
  // The executable's folder (with its separator), then up out of an
  // application bundle (bundle/Contents/MacOS/executable).
  const char* name = daz_filename_name(executable_path);
  std::string dir(executable_path, name - executable_path);
  dir += "../../../";
  for (char& c : dir)
    if (c == '\\') c = '/';
  daz_set_app_dir(dir.c_str());
}

const char* daz_get_app_file(const char* name) {
  static char result[kPathSize];
  return joinInto(result, app_dir, name);
}

const char* daz_get_annexes_file(const char* name) {
  static char result[kPathSize];
  return joinInto(result, app_daz_dir, name);
}

// ---------------------------------------------------------------- choosers

namespace {

// The one chooser of the program, made on first dialog and released at exit,
// and the paths of the last dialog ('\\' turned into '/'), kept until the next.
std::unique_ptr<Fl_Native_File_Chooser> native;
std::vector<std::string> chosen;

const char* getFichier(bool save, const char* filter, const char* preset, bool directory,
                       const char* start = nullptr) {
  chosen.clear();
  if (!native) native.reset(new Fl_Native_File_Chooser(Fl_Native_File_Chooser::BROWSE_FILE));
  Fl_Native_File_Chooser* n = native.get();
  if (directory)
    n->type(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
  else if (save)
    n->type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
  else
    n->type(Fl_Native_File_Chooser::BROWSE_MULTI_FILE);
  n->options(Fl_Native_File_Chooser::SAVEAS_CONFIRM | Fl_Native_File_Chooser::NEW_FOLDER |
             Fl_Native_File_Chooser::PREVIEW);
  n->filter(filter ? filter : "All Files\t*.*\n");
  if (directory) {
    n->directory(preset);
  } else {
    if (start) n->directory(start);
    n->preset_file(preset);
  }
  if (n->show() != 0) return nullptr;  // cancelled (1) or failed (-1)
  for (int i = 0; i < n->count(); i++) {
    const char* f = n->filename(i);
    if (!f || !*f) continue;
    std::string path = f;
    for (char& ch : path)
      if (ch == '\\') ch = '/';
    chosen.push_back(path);
  }
  return chosen.empty() ? nullptr : chosen[0].c_str();
}

}  // namespace

const char* daz_get_file(int save, const char* filter, const char* preset) {
  return getFichier(save != 0, filter, preset, false);
}

const char* daz_get_file_in(int save, const char* filter, const char* preset, const char* directory) {
  return getFichier(save != 0, filter, preset, false, directory);
}

const char* daz_get_dir(const char* preset) { return getFichier(false, nullptr, preset, true); }

int daz_get_opened_files_count() { return static_cast<int>(chosen.size()); }

const char* daz_get_opened_file(int i) {
  if (i < 0 || i >= static_cast<int>(chosen.size())) return nullptr;
  return chosen[i].c_str();
}

int daz_get_files_filter_value() { return (chosen.empty() || !native) ? -1 : native->filter_value(); }

int daz_get_color(float* rgb) {
  if (!rgb) return 0;
  double r = rgb[0], g = rgb[1], b = rgb[2];
  if (!fl_color_chooser("Color chooser", r, g, b)) return 0;
  rgb[0] = static_cast<float>(r);
  rgb[1] = static_cast<float>(g);
  rgb[2] = static_cast<float>(b);
  return 1;
}

// ---------------------------------------------------------------- file names

const char* daz_filename_name(const char* path) {
  if (!path) return nullptr;
  if (path[0] && path[1] == ':') path += 2;  // drive prefix
  const char* name = path;
  for (const char* p = path; *p; p++)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

int daz_filename_dir(const char* path, char* buffer, int size) {
  if (!path || !buffer || size < 1) return 0;
  const int len = static_cast<int>(std::strlen(path));
  int k = -1;
  if (len >= 2 && path[len - 1] == '/') {
    k = len - 1;
  } else {
    for (int i = len - 2; i >= 1; i--)
      if (path[i] == '/') {
        k = i;
        break;
      }
  }
  const char* from = path;
  if (k < 0) {
    from = ".";
    k = 1;
  }
  if (k > size - 1) k = size - 1;
  std::memmove(buffer, from, k);
  buffer[k] = 0;
  return k;
}

const char* daz_filename_ext(const char* name) {
  if (!name) return nullptr;
  const int len = static_cast<int>(std::strlen(name));
  if (len < 2) return nullptr;
  // Neither a leading '.' (hidden file) nor a trailing one marks an extension.
  for (int i = len - 2; i >= 1; i--)
    if (name[i] == '.') return name + i + 1;
  return name;
}

char* daz_filename_set_ext(char* destination, const char* name, const char* extension, int size) {
  if (!destination || !name || size < 1) return nullptr;
  if (!extension) extension = "";
  const char* ext = daz_filename_ext(name);
  const size_t ext_len = std::strlen(extension);
  size_t base;      // characters of the name kept
  bool add_dot;
  if (ext && ext != name) {
    base = static_cast<size_t>(ext - name);  // up to and including the '.'
    add_dot = false;
  } else {
    base = std::strlen(name);
    add_dot = true;
  }
  const size_t total = base + (add_dot ? 1 : 0) + ext_len;
  if (total + 1 > static_cast<size_t>(size)) return nullptr;
  std::memmove(destination, name, base);
  size_t at = base;
  if (add_dot) destination[at++] = '.';
  std::memcpy(destination + at, extension, ext_len);
  destination[at + ext_len] = 0;
  return destination + at;
}

int daz_filename_match(const char* a, const char* b) {
  if (!a || !b) return 0;
  if (std::strlen(a) != std::strlen(b)) return 0;
  for (; *a; a++, b++) {
    char x = static_cast<char>(std::tolower(static_cast<unsigned char>(*a)));
    char y = static_cast<char>(std::tolower(static_cast<unsigned char>(*b)));
    if (x == '\\') x = '/';
    if (y == '\\') y = '/';
    if (x != y) return 0;
  }
  return 1;
}

const char* daz_filename_name_relative(const char* path) {
  if (!path) return nullptr;
  const size_t n = std::strlen(app_dir);
  if (n > 0 && std::strncmp(path, app_dir, n) == 0) return path + n;
  return path;
}

int daz_filename_isdir(const char* path, bool follow_links) {
  if (!path) return 0;
  struct stat st;
  const int r = follow_links ? stat(path, &st) : lstat(path, &st);
  return (r == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
}

// ---------------------------------------------------------------- files

int daz_file_copy(const char* source, const char* destination) {
  if (!source || !destination) return -1;
  FILE* in = std::fopen(source, "rb");
  if (!in) {
    std::fprintf(stderr, "\n daz_file_copy : error Cannot open source file: %s", std::strerror(errno));
    std::fflush(stderr);
    return -1;
  }
  FILE* out = std::fopen(destination, "wb");
  if (!out) {
    std::fprintf(stderr, "\n daz_file_copy : error Cannot open target file: %s", std::strerror(errno));
    std::fflush(stderr);
    std::fclose(in);
    return -1;
  }
  int result = 1;
  char block[8192];
  for (;;) {
    const size_t n = std::fread(block, 1, sizeof block, in);
    if (n > 0 && std::fwrite(block, 1, n, out) != n) {
      result = -3;
      break;
    }
    if (n < sizeof block) {
      if (std::ferror(in)) result = -2;
      break;
    }
  }
  const int saved = errno;
  if (std::fflush(out) != 0 && result == 1) result = -3;
  if (std::fclose(out) != 0 && result == 1) result = -3;
  std::fclose(in);
  if (result == -2)
    std::printf("\n daz_file_copy : error reading source file: %s", std::strerror(saved));
  else if (result == -3)
    std::printf("\n daz_file_copy : error writing destination file: %s", std::strerror(errno ? errno : saved));
  std::fflush(stdout);
  return result;
}

int daz_directory_create(const char* path) {
  if (!path || !*path) return -1;
  // Every missing folder of the path is made, as "mkdir -p" would.
  std::string p = path;
  for (size_t i = 1; i <= p.size(); i++) {
    if (i < p.size() && p[i] != '/') continue;
    const std::string part = p.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) break;
  }
  if (daz_filename_isdir(path, true)) return 1;
  std::fprintf(stderr, "\n daz_directory_create : cannot create %s: %s", path, std::strerror(errno));
  std::fflush(stderr);
  return -1;
}

int daz_directory_delete(const char* path) {
  if (!path) return -1;
  DIR* dir = opendir(path);
  if (!dir) return -1;
  int result = 0;
  while (struct dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const std::string entry = std::string(path) + "/" + e->d_name;
    struct stat st;
    // A link is removed as a link, never followed.
    if (lstat(entry.c_str(), &st) != 0)
      result = -1;
    else if (S_ISDIR(st.st_mode))
      result = daz_directory_delete(entry.c_str());
    else
      result = std::remove(entry.c_str());
    if (result != 0) break;
  }
  closedir(dir);
  if (result != 0) return result;
  return std::remove(path);
}

// ---------------------------------------------------------------- commands

namespace {

// The text as one word of the shell, in single quotes.
std::string shellQuote(const char* text) {
  std::string q = "'";
  for (const char* p = text; *p; p++) {
    if (*p == '\'')
      q += "'\\''";
    else
      q += *p;
  }
  return q + "'";
}

bool executableExists(const char* executable, const char* directory) {
  if (std::strchr(executable, '/')) {
    std::string path = executable;
    if (executable[0] != '/' && directory && *directory) path = std::string(directory) + "/" + path;
    return access(path.c_str(), X_OK) == 0;
  }
  const char* env = std::getenv("PATH");
  std::string dirs = env ? env : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = dirs.find(':', start);
    std::string d = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (d.empty()) d = ".";
    if (access((d + "/" + executable).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace

int daz_system(const char* executable, const char* arguments, const char* directory) {
  if (!executable || !*executable) return -1;
  if (!executableExists(executable, directory)) return -1;
  if (std::system(nullptr) == 0) return -10;
  // The arguments are a shell command line by contract; the folder and the
  // executable are quoted so that their names are taken as they are.
  std::string command;
  if (directory && *directory) command = "cd " + shellQuote(directory) + "; ";
  command += shellQuote(executable);
  if (arguments && *arguments) command += std::string(" ") + arguments;
  command += " &";
  const int status = std::system(command.c_str());
  if (status == -1) return -10;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return -1;
  return 1;
}

// ---------------------------------------------------------------- URLs

int daz_url_open(const char* url) {
  if (!url) return 1;
  std::string text = (url[0] == '/') ? std::string("file://") + url : std::string(url);
  // A blank cannot stand in a URL: encoded, so that the same file is named.
  std::string encoded;
  for (char c : text) {
    if (c == ' ')
      encoded += "%20";
    else
      encoded += c;
  }
  // The desktop's opener, started without a shell, the URL as one argument.
  // A pipe closed on exec tells whether it started; the middle process exits
  // at once so that no child is left to reap.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    diagnostic(stderr, "\n daz_url_open error : pipe");
    return -1;
  }
  char prog[] = "xdg-open";
  char* argv[] = {prog, &encoded[0], nullptr};
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    diagnostic(stderr, "\n daz_url_open error : fork");
    return -1;
  }
  if (pid == 0) {
    close(fds[0]);
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      setsid();
      execvp(prog, argv);
      const int err = errno;
      if (write(fds[1], &err, sizeof err) < 0) _exit(127);
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  close(fds[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    close(fds[0]);
    diagnostic(stderr, "\n daz_url_open error : fork");
    return -1;
  }
  int err = 0;
  ssize_t n;
  while ((n = read(fds[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(fds[0]);
  if (n > 0) {
    std::fprintf(stderr, "\n daz_url_open error : cannot start xdg-open: %s", std::strerror(err));
    std::fflush(stderr);
    return -2;
  }
  return 1;
}

namespace {

size_t writeToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

void setCredentials(CURL* curl, const char* user, const char* password) {
  // Given separately, so that no length limit or ':' in the name applies.
  if (user && password) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, user);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password);
  }
}

}  // namespace

int daz_url_get(const char* url, const char* destination, const char* user, const char* password,
                int timeout_seconds) {
  if (!url || !destination) return -1;
  curl_global_init(CURL_GLOBAL_ALL);
  CURL* curl = curl_easy_init();
  if (!curl) {
    diagnostic(stdout, "\n daz_url_get - error initializing CURL.");
    curl_global_cleanup();
    return -1;
  }
  FILE* file = std::fopen(destination, "wb");
  if (!file) {
    diagnostic(stdout, "\n daz_url_get - error opening destination file.");
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    return -1;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeout_seconds > 0 ? timeout_seconds : 0));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  // An error status (404, 500...) is a failed download, not a page to keep.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  setCredentials(curl, user, password);
  const CURLcode code = curl_easy_perform(curl);
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  int result = 1;
  if (code != CURLE_OK) {
    std::printf("\n daz_url_get - error in CURL processing (%d).", static_cast<int>(code));
    std::fflush(stdout);
    result = -1;
  } else if (!flushed || !closed) {
    diagnostic(stdout, "\n daz_url_get - error writing destination file.");
    result = -1;
  }
  if (result != 1) std::remove(destination);
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  return result;
}

int daz_url_post(const char* url, const char* user, const char* password) {
  if (!url) return -1;
  curl_global_init(CURL_GLOBAL_ALL);
  CURL* curl = curl_easy_init();
  if (!curl) {
    diagnostic(stdout, "\n daz_url_post - error initializing CURL.");
    curl_global_cleanup();
    return -1;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  setCredentials(curl, user, password);
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    std::printf("\n daz_url_post: curl_easy_perform() failed: %i\n", static_cast<int>(code));
    std::fflush(stdout);
  }
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  return static_cast<int>(code);
}

// ---------------------------------------------------------------- event loop

int daz_run() { return Fl::run(); }

double daz_wait(double seconds) { return Fl::wait(seconds); }

namespace {

constexpr int kIdleSlots = 10;

struct IdleRecord {
  daz_callback_fn function;
  void* data;
  int sleep_ms;
};

IdleRecord* idleDataList[kIdleSlots];
bool idle_initialised = false;

void idleDispatch(void* p) {
  IdleRecord* r = static_cast<IdleRecord*>(p);
  const int sleep_ms = r->sleep_ms;  // the function may remove its own record
  r->function(r->data);
  if (sleep_ms > 0) daz_sleep(sleep_ms);
}

int idleFind(daz_callback_fn function, void* data) {
  if (!idle_initialised) return -1;
  for (int i = 0; i < kIdleSlots; i++)
    if (idleDataList[i] && idleDataList[i]->function == function && idleDataList[i]->data == data)
      return i;
  return -1;
}

}  // namespace

int daz_idle_add(daz_callback_fn function, int sleep_ms, void* data) {
  if (!idle_initialised) {
    for (IdleRecord*& slot : idleDataList) slot = nullptr;
    idle_initialised = true;
  }
  if (!function) return -1;
  int slot = -1;
  for (int i = 0; i < kIdleSlots && slot < 0; i++)
    if (!idleDataList[i]) slot = i;
  if (slot < 0) return -1;
  IdleRecord* r = new (std::nothrow) IdleRecord{function, data, sleep_ms};
  if (!r) return -1;
  idleDataList[slot] = r;
  Fl::add_idle(idleDispatch, r);
  return slot;
}

void daz_idle_remove(daz_callback_fn function, void* data) {
  const int i = idleFind(function, data);
  if (i < 0) return;
  Fl::remove_idle(idleDispatch, idleDataList[i]);
  delete idleDataList[i];
  idleDataList[i] = nullptr;
}

int daz_idle_has(daz_callback_fn function, void* data) { return idleFind(function, data) >= 0 ? 1 : 0; }

void daz_idle_clean() {
  if (!idle_initialised) return;
  for (IdleRecord*& slot : idleDataList) {
    if (!slot) continue;
    Fl::remove_idle(idleDispatch, slot);
    delete slot;
    slot = nullptr;
  }
}

namespace {
double atLeastTenth(double seconds) { return seconds < 0.1 ? 0.1 : seconds; }
}  // namespace

void daz_timeout_add(daz_callback_fn callback, void* data, double seconds) {
  Fl::add_timeout(atLeastTenth(seconds), callback, data);
}

void daz_timeout_repeat(daz_callback_fn callback, void* data, double seconds) {
  Fl::repeat_timeout(atLeastTenth(seconds), callback, data);
}

int daz_timeout_has(daz_callback_fn callback, void* data) { return Fl::has_timeout(callback, data); }

void daz_timeout_remove(daz_callback_fn callback, void* data) { Fl::remove_timeout(callback, data); }

int daz_sleep(int milliseconds) {
  if (milliseconds >= 1000) return -1;
  struct timespec t;
  t.tv_sec = 0;
  t.tv_nsec = static_cast<long>(milliseconds) * 1000000L;
  return nanosleep(&t, nullptr);
}

// ---------------------------------------------------------------- screen, stubs

int daz_screen_width(bool in_mm) {
  const int w = Fl::w();
  return in_mm ? static_cast<int>(w * 25.6 / 72) : w;
}

int daz_screen_height(bool in_mm) {
  const int h = Fl::h();
  return in_mm ? static_cast<int>(h * 25.6 / 72) : h;
}

const char* daz_utf8_to_locale(const char* text) { return text; }
const char* daz_locale_to_utf8(const char* text) { return text; }
const char* daz_clipboard_get_text() { return nullptr; }
int daz_clipboard_set_text(const char*) { return -1; }
int daz_print_file(const char*) { return -1; }
int daz_filelink_create(const char*, const char*) { return -1; }
