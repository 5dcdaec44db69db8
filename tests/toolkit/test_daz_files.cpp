// Directories, file names, files, commands, URLs, idle slots, timers and screen.
#include <FL/Fl.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Window.H>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"
#include "toolkit/daz_clean.h"
#include "toolkit/daz_files.h"

namespace {

using bq_test::fileExists;
using bq_test::readFile;
using bq_test::TempDir;
using bq_test::writeFile;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Comparing through std::string checks the text and not the address. A null result turns into
// "(null)", so a failing check prints something readable; building a std::string straight from
// null is undefined.
std::string str(const char* s) { return s ? s : "(null)"; }

// Waits for a file written by a background process (up to 10 s).
bool waitForFile(const std::string& path) {
  for (int i = 0; i < 200; i++) {
    // A shell redirection creates its file before anything is written to it, so existing is not
    // enough. The scripts in these tests also write to a ".tmp" name and rename it, so the first
    // non-empty file seen here is complete.
    if (fileExists(path) && !readFile(path).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// ------------------------------------------------------------ directories

TEST(DazAppDir, FromExecutablePath) {
  struct Case {
    const char* exe;
    const char* app;
  };
  // The executable's own name is dropped, backslashes become slashes, and "../../../" is appended.
  // "C:\\Apps\\bq\\bq.exe" gives "C:/Apps/bq/" and then "../../../"; a bare "brisquel" has no
  // folder part, so only the "../../../" remains.
  const std::vector<Case> cases = {
      {"/Applications/X.app/Contents/MacOS/X", "/Applications/X.app/Contents/MacOS/../../../"},
      {"/opt/brisquel/bin/brisquel", "/opt/brisquel/bin/../../../"},
      {"C:\\Apps\\bq\\bq.exe", "C:/Apps/bq/../../../"},
      {"mixed/dir\\prog", "mixed/dir/../../../"},
      {"brisquel", "../../../"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    daz_set_app_dir_2(c.exe);
    // Asking for the empty file name returns the stored directory alone. The tests below use this
    // to read back state that has no getter of its own here.
    EXPECT_EQ(str(daz_get_app_file("")), c.app);
    EXPECT_EQ(str(daz_get_annexes_file("")), std::string(c.app) + "Annexes/");
  }
  daz_set_app_dir_2(nullptr);  // does nothing
  EXPECT_EQ(str(daz_get_app_file("")), "../../../");
}

TEST(DazAppDir, FilesUnderAppAndAnnexes) {
  // Setting the application directory also resets the annexes directory to "Annexes/" under it,
  // which is why the annexes lookup below works without a call to daz_set_annexes_dir.
  daz_set_app_dir("/opt/bq/");
  EXPECT_EQ(str(daz_get_app_file("surface_props.dat")), "/opt/bq/surface_props.dat");
  EXPECT_EQ(str(daz_get_app_file("bq_temp/")), "/opt/bq/bq_temp/");
  EXPECT_EQ(str(daz_get_annexes_file("locale/ls_EN.txt")), "/opt/bq/Annexes/locale/ls_EN.txt");
  EXPECT_EQ(daz_get_app_file(nullptr), nullptr);
  EXPECT_EQ(daz_get_annexes_file(nullptr), nullptr);
  // Each function has its own buffer.
  const char* a = daz_get_app_file("a");
  // The second call comes before the first result is compared: with one shared buffer, `a` would
  // by then read as the annexes path.
  const char* b = daz_get_annexes_file("b");
  EXPECT_STREQ(a, "/opt/bq/a");
  EXPECT_STREQ(b, "/opt/bq/Annexes/b");

  struct Case {
    const char* dir;
    const char* annexes;
  };
  // A missing final slash is added, an existing one is not doubled, and an empty name stays empty
  // instead of becoming "/", which would point at the root folder.
  for (const Case& c : std::vector<Case>{{"/x", "/x/"}, {"/y/", "/y/"}, {"", ""}}) {
    daz_set_annexes_dir(c.dir);
    EXPECT_EQ(str(daz_get_annexes_file("")), c.annexes);
  }
  // After a null the annexes directory reads as empty, as the last row left it. A null application
  // directory leaves "/opt/bq/" from the top of the test in place.
  daz_set_annexes_dir(nullptr);
  EXPECT_EQ(str(daz_get_annexes_file("")), "");
  daz_set_app_dir(nullptr);
  EXPECT_EQ(str(daz_get_app_file("")), "/opt/bq/");
}

TEST(DazAppDir, OverlongPathsAreRefusedNotOverrun) {
  // Known values go in first, so that the checks after the refused calls can show that both
  // directories kept them.
  daz_set_app_dir("/opt/bq/");
  CaptureStderr();
  daz_set_app_dir((std::string(450, 'd') + "/").c_str());  // over 399 characters
  // The program name is dropped first: 395 letters and a slash make 396 characters, and the 9 of
  // "../../../" bring the path to 405, over the limit of 399. The length of the argument alone
  // does not decide it.
  daz_set_app_dir_2((std::string(395, 'e') + "/prog").c_str());  // over 399 with ../../../
  daz_set_annexes_dir(std::string(430, 'f').c_str());
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("\n daz_set_app_dir : "), std::string::npos) << err;
  EXPECT_NE(err.find("\n daz_set_annexes_dir : "), std::string::npos) << err;
  EXPECT_EQ(str(daz_get_app_file("")), "/opt/bq/");
  EXPECT_EQ(str(daz_get_annexes_file("")), "/opt/bq/Annexes/");

  // The longest directory that fits, with its annexes folder.
  const std::string longest = std::string(398, 'g') + "/";
  // 398 letters and the slash are 399 characters, 400 bytes with the terminator. The annexes path
  // is 8 longer, 407 characters, and must still fit, so its limit lies above that of the
  // application directory.
  daz_set_app_dir(longest.c_str());
  EXPECT_EQ(str(daz_get_app_file("")), longest);
  EXPECT_EQ(str(daz_get_annexes_file("")), longest + "Annexes/");
  // A file name that would pass the 600-byte result gives null.
  CaptureStderr();
  // 399 + 200 = 599 characters, which with the terminator fill the 600 bytes exactly. One more
  // letter, on the next line, is refused with null and not cut short. The annexes case is far
  // over: 407 + 300 = 707.
  EXPECT_STREQ(daz_get_app_file(std::string(200, 'n').c_str()), (longest + std::string(200, 'n')).c_str());
  EXPECT_EQ(daz_get_app_file(std::string(201, 'n').c_str()), nullptr);
  EXPECT_EQ(daz_get_annexes_file(std::string(300, 'n').c_str()), nullptr);
  GetCapturedStderr();
  // The directories outlive the test, so a short one is put back in place of the 399-character
  // one.
  daz_set_app_dir("/opt/bq/");
}

// ------------------------------------------------------------ file names

TEST(DazFilename, Name) {
  // The name starts after the last slash, backslash or colon, so "C:file" gives "file". A path
  // that ends in a separator gives an empty string, not null; only a null path gives null.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"C:file", "file"},   {"a/b\\c", "c"},        {"a/", ""},
      {"/x/y.txt", "y.txt"}, {"plain", "plain"},    {"", ""},
      {"C:\\d\\f.obj", "f.obj"}, {"x:", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(str(daz_filename_name(c.first)), c.second) << c.first;
  EXPECT_EQ(daz_filename_name(nullptr), nullptr);
  // The path is held in a variable so that both sides of the check refer to the same array; two
  // equal literals need not share an address. Since the result points into the argument, it is
  // valid only as long as the argument is.
  const char* p = "dir/name";
  EXPECT_EQ(daz_filename_name(p), p + 4);  // points into the argument
}

TEST(DazFilename, Dir) {
  struct Case {
    const char* path;
    int size;
    int length;
    const char* dir;
  };
  // The result is the length written, without the terminator. A path with no folder part, or whose
  // only separator is the first character, gives ".". With size 4 there is room for "abc" and the
  // terminator; with size 1 only the terminator fits, so even "." comes out as an empty string of
  // length 0.
  const std::vector<Case> cases = {
      {"a\\b", 100, 1, "."},         {"/file", 100, 1, "."},     {"a/b/", 100, 3, "a/b"},
      {"a/b/c", 100, 3, "a/b"},       {"", 100, 1, "."},          {"/", 100, 1, "."},
      {"/usr/lib/x.so", 100, 8, "/usr/lib"},
      {"abc/defgh/x", 4, 3, "abc"},   // bounded by the buffer
      {"abc/defgh/x", 1, 0, ""},      {"x", 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The buffer is larger than the size passed on. The 'Z' at index c.size is the first byte
    // beyond the allowed range, so finding it unchanged shows that the terminator was counted
    // within the size.
    std::vector<char> buf(c.size + 2, 'Z');
    EXPECT_EQ(daz_filename_dir(c.path, buf.data(), c.size), c.length);
    EXPECT_STREQ(buf.data(), c.dir);
    EXPECT_EQ(buf[c.size], 'Z');
  }
  char buf[4] = "abc";
  EXPECT_EQ(daz_filename_dir(nullptr, buf, 4), 0);
  EXPECT_STREQ(buf, "abc");  // untouched
}

TEST(DazFilename, Ext) {
  // The extension is what follows the last dot, but a dot in first or last place does not count.
  // Such names, and names without a dot, come back whole: "README" gives "README", not null. Null
  // is returned for a null name and for names shorter than two characters.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"archive.tar.gz", "gz"}, {"README", "README"}, {".profile", ".profile"},
      {"a.", "a."},             {"scene.obj", "obj"}, {"x.y", "y"},
      {"name.", "name."},
  };
  for (const auto& c : cases) EXPECT_EQ(str(daz_filename_ext(c.first)), c.second) << c.first;
  EXPECT_EQ(daz_filename_ext("a"), nullptr);
  EXPECT_EQ(daz_filename_ext(""), nullptr);
  EXPECT_EQ(daz_filename_ext(nullptr), nullptr);
}

TEST(DazFilename, SetExt) {
  struct Case {
    const char* name;
    const char* ext;
    const char* result;
  };
  // Only the part after the last dot is replaced, so "a.b.c" becomes "a.b.png". The leading dot of
  // ".profile" does not start an extension, so there the new one is appended.
  const std::vector<Case> cases = {
      {"scene.obj", "txt", "scene.txt"},   {"scene", "txt", "scene.txt"},
      {"a.b.c", "png", "a.b.png"},         {".profile", "bak", ".profile.bak"},
      {"dir/scene.3ds", "trf", "dir/scene.trf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buf[64];
    char* ext = daz_filename_set_ext(buf, c.name, c.ext, sizeof buf);
    EXPECT_STREQ(buf, c.result);
    ASSERT_NE(ext, nullptr);
    EXPECT_STREQ(ext, c.ext);
    // In place, the destination being the name's own buffer.
    char same[64];
    std::strcpy(same, c.name);
    daz_filename_set_ext(same, same, c.ext, sizeof same);
    EXPECT_STREQ(same, c.result);
  }
  // Exactly fitting, then one byte short: refused, destination untouched.
  char fit[10] = "scene.obj";
  // "scene.txt" has 9 characters and needs 10 bytes with its terminator, so it just fits.
  // "scene.text" below needs 11. The size check must come before the first write, because the
  // destination is also the source and has to survive a refusal.
  EXPECT_NE(daz_filename_set_ext(fit, fit, "txt", 10), nullptr);
  EXPECT_STREQ(fit, "scene.txt");
  char tight[10] = "scene.obj";
  EXPECT_EQ(daz_filename_set_ext(tight, tight, "text", 10), nullptr);
  EXPECT_STREQ(tight, "scene.obj");
  EXPECT_EQ(daz_filename_set_ext(nullptr, "a.b", "c", 10), nullptr);
}

TEST(DazFilename, Match) {
  struct Case {
    const char* a;
    const char* b;
    int match;
  };
  // Letter case is ignored and the two kinds of slash count as equal. The whole names must match:
  // "a" is not accepted as the beginning of "ab". Two empty names match, but a null name matches
  // nothing.
  const std::vector<Case> cases = {
      {"A/B.TXT", "a\\b.txt", 1}, {"a", "ab", 0},   {"", "", 1},
      {"/x/Y", "\\X\\y", 1},      {"a/b", "a/c", 0}, {"a.b", "a/b", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(daz_filename_match(c.a, c.b), c.match) << c.a << " " << c.b;
  EXPECT_EQ(daz_filename_match(nullptr, "a"), 0);
}

TEST(DazFilename, NameRelative) {
  daz_set_app_dir("/opt/bq/");
  const char* inside = "/opt/bq/doc/index.html";
  // "/opt/bq/" has 8 characters, so the result is the same string from its ninth character on.
  // Nothing is copied; a path outside the application directory comes back as the same pointer.
  EXPECT_EQ(daz_filename_name_relative(inside), inside + 8);
  const char* outside = "/home/u/scene.obj";
  EXPECT_EQ(daz_filename_name_relative(outside), outside);
  EXPECT_EQ(daz_filename_name_relative(nullptr), nullptr);
}

TEST(DazFilename, IsDir) {
  TempDir tmp;
  ASSERT_EQ(mkdir(tmp.file("d").c_str(), 0755), 0);
  ASSERT_TRUE(writeFile(tmp.file("f"), "x"));
  ASSERT_EQ(symlink(tmp.file("d").c_str(), tmp.file("link").c_str()), 0);
  struct Case {
    std::string path;
    bool follow;
    int expected;
  };
  // The second column only matters for links: a link to a folder counts as a folder when followed
  // and not when looked at itself. A path that does not exist gives 0, the same answer as a plain
  // file.
  const std::vector<Case> cases = {
      {tmp.file("d"), true, 1},    {tmp.file("d"), false, 1},   {tmp.file("f"), true, 0},
      {tmp.file("link"), true, 1}, {tmp.file("link"), false, 0}, {tmp.file("none"), true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(daz_filename_isdir(c.path.c_str(), c.follow), c.expected) << c.path;
  EXPECT_EQ(daz_filename_isdir(nullptr, true), 0);
}

// ------------------------------------------------------------ files

TEST(DazFileCopy, CopiesBytesExactly) {
  TempDir tmp;
  std::string data;
  // Steps of 7 run through all 256 byte values before repeating, since 7 and 256 have no common
  // factor. The data thus holds zero bytes and line ends, which would expose a copy that treats it
  // as text.
  for (int i = 0; i < 70000; i++) data += static_cast<char>(i * 7);
  ASSERT_TRUE(writeFile(tmp.file("src.bin"), data));
  EXPECT_EQ(daz_file_copy(tmp.file("src.bin").c_str(), tmp.file("dst.bin").c_str()), 1);
  EXPECT_EQ(readFile(tmp.file("dst.bin")), data);
  ASSERT_TRUE(writeFile(tmp.file("empty"), ""));
  EXPECT_EQ(daz_file_copy(tmp.file("empty").c_str(), tmp.file("empty2").c_str()), 1);
  EXPECT_TRUE(fileExists(tmp.file("empty2")));
}

TEST(DazFileCopy, Failures) {
  TempDir tmp;
  ASSERT_TRUE(writeFile(tmp.file("src"), "abc"));
  struct Case {
    const char* name;
    std::string source, destination;
    int expected;
    const char* err;  // in the standard error
    const char* out;  // in the standard output
  };
  // An open that fails gives -1 with a message on the standard error; a read that fails gives -2
  // with one on the standard output. A folder reaches the second case because Linux lets it be
  // opened for reading and refuses only the read. An empty expected text is found in any output,
  // so "" leaves that stream unchecked.
  const std::vector<Case> cases = {
      {"missing source", tmp.file("none"), tmp.file("d1"), -1,
       "\n daz_file_copy : error Cannot open source file: No such file", ""},
      {"target folder missing", tmp.file("src"), tmp.file("no/d2"), -1,
       "\n daz_file_copy : error Cannot open target file: No such file", ""},
      {"source is a folder", tmp.path(), tmp.file("d3"), -2, "",
       "\n daz_file_copy : error reading source file: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(daz_file_copy(c.source.c_str(), c.destination.c_str()), c.expected);
    const std::string err = GetCapturedStderr();
    const std::string out = GetCapturedStdout();
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
  }
  EXPECT_EQ(daz_file_copy(nullptr, tmp.file("x").c_str()), -1);
  EXPECT_EQ(daz_file_copy(nullptr, nullptr), -1);
  EXPECT_EQ(daz_file_copy(tmp.file("src").c_str(), nullptr), -1);
}

// A write error: the copy runs in a child process whose file-size limit is
// below the source's size; the child hands back the result and its messages.
TEST(DazFileCopy, WriteErrorIsReported) {
  TempDir tmp;
  ASSERT_TRUE(writeFile(tmp.file("src"), std::string(100000, 'x')));
  const std::string log = tmp.file("log");
  // Text still waiting in the stdout buffer would be copied by fork and could then be written by
  // both processes.
  std::fflush(stdout);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default SIGXFSZ ends the process when a write passes the file-size limit. Ignored, it
    // lets the write fail with "File too large" instead, which is the error the copy has to
    // report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{10000, 10000};
    setrlimit(RLIMIT_FSIZE, &lim);
    if (!freopen(log.c_str(), "w", stdout)) _exit(100);
    const int r = daz_file_copy(tmp.file("src").c_str(), tmp.file("dst").c_str());
    std::fflush(stdout);
    // _exit leaves the child without running the test program's exit handlers a second time. An
    // exit status holds only 0 to 255, so 10 is added to the result: -3 arrives as 7. The 100
    // above marks a failed set-up.
    _exit(r + 10);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), -3 + 10);
  EXPECT_NE(readFile(log).find("\n daz_file_copy : error writing destination file: File too large"),
            std::string::npos)
      << readFile(log);
}

TEST(DazDirectory, CreateMakesTheFolderItself) {
  TempDir tmp;
  // Names that a shell would take apart are made as they are written.
  const std::vector<std::string> names = {
      "plain", "a/b/c", "with space", "quote\" ; touch pwned ; \"", "$(touch pwned2)", "tick'`x`",
      "trailing/",
  };
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(daz_directory_create(tmp.file(n).c_str()), 1);
    EXPECT_EQ(daz_filename_isdir(tmp.file(n).c_str(), true), 1);
  }
  EXPECT_FALSE(fileExists(tmp.file("pwned")));
  EXPECT_FALSE(fileExists("pwned2"));
  EXPECT_EQ(daz_directory_create(tmp.file("plain").c_str()), 1);  // already there

  // A plain file already holding the name is an error, unlike a folder that is already there,
  // which counts as success. Nor can a folder be made below a file.
  ASSERT_TRUE(writeFile(tmp.file("file"), "x"));
  CaptureStderr();
  EXPECT_EQ(daz_directory_create(tmp.file("file").c_str()), -1);
  EXPECT_EQ(daz_directory_create(tmp.file("file/sub").c_str()), -1);
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("\n daz_directory_create : "), std::string::npos) << err;
  EXPECT_EQ(daz_directory_create(nullptr), -1);
  EXPECT_EQ(daz_directory_create(""), -1);
}

TEST(DazDirectory, DeleteRemovesTreeButNotLinkTargets) {
  TempDir tmp;
  ASSERT_EQ(mkdir(tmp.file("outside").c_str(), 0755), 0);
  ASSERT_TRUE(writeFile(tmp.file("outside/keep.txt"), "keep"));
  ASSERT_EQ(daz_directory_create(tmp.file("tree/a/b").c_str()), 1);
  ASSERT_TRUE(writeFile(tmp.file("tree/f1"), "1"));
  ASSERT_TRUE(writeFile(tmp.file("tree/a/b/f2"), "2"));
  // The link sits inside the tree but leads out of it. The delete has to remove the link itself;
  // descending through it would remove keep.txt, which is checked below.
  ASSERT_EQ(symlink(tmp.file("outside").c_str(), tmp.file("tree/a/link").c_str()), 0);
  EXPECT_EQ(daz_directory_delete(tmp.file("tree").c_str()), 0);
  EXPECT_FALSE(fileExists(tmp.file("tree")));
  EXPECT_EQ(readFile(tmp.file("outside/keep.txt")), "keep");
  EXPECT_EQ(daz_directory_delete(tmp.file("tree").c_str()), -1);
  EXPECT_EQ(daz_directory_delete(nullptr), -1);
}

// A file in a write-protected folder cannot be removed: the walk stops there
// and reports it. Permissions do not bind root, so as root the delete runs in a
// child process that gave up its rights.
TEST(DazDirectory, DeleteStopsAtFirstFailure) {
  TempDir tmp;
  ASSERT_EQ(daz_directory_create(tmp.file("t/locked").c_str()), 1);
  ASSERT_TRUE(writeFile(tmp.file("t/locked/f"), "x"));
  const bool root = geteuid() == 0;
  const uid_t nobody = 65534;
  if (root) {
    // After giving up root, the child must still be able to pass through the temporary folder to
    // reach the tree. The tree is handed to that user as well, so that the mode set below is what
    // stops the delete, and not ownership.
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    for (const char* p : {"t", "t/locked", "t/locked/f"}) ASSERT_EQ(chown(tmp.file(p).c_str(), nobody, nobody), 0);
  }
  // Removing a file needs write permission on the folder that holds it, not on the file, so taking
  // it from "locked" is enough to keep "f" in place.
  ASSERT_EQ(chmod(tmp.file("t/locked").c_str(), 0555), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first: once the user id has been given up, the process no longer has the
    // right to change its group.
    if (root && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(100);
    _exit(daz_directory_delete(tmp.file("t").c_str()) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(fileExists(tmp.file("t/locked/f")));
  // Write permission is given back so that the contents of the folder can be removed afterwards.
  chmod(tmp.file("t/locked").c_str(), 0755);
}

// ------------------------------------------------------------ commands

TEST(DazSystem, RunsInBackgroundFromFolder) {
  TempDir tmp;
  const std::string dir = tmp.file("it's a dir");
  ASSERT_EQ(daz_directory_create(dir.c_str()), 1);
  const std::string tool = tmp.file("my tool");
  const std::string out = tmp.file("out.txt");
  // The script records its argument count, its first two arguments and its working folder. It
  // writes to a ".tmp" file and renames it within the same folder, so the waiting test cannot read
  // a half-written result. The quote and the spaces in the folder and tool names are there to
  // break a command line that does not quote them.
  ASSERT_TRUE(writeFile(tool, "#!/bin/sh\nprintf '%s|%s|%s|%s' \"$#\" \"$1\" \"$2\" \"$(pwd)\" > \"" + out +
                                  ".tmp\"\nmv \"" + out + ".tmp\" \"" + out + "\"\n"));
  ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
  // The arguments are a shell command line: quoting groups words.
  EXPECT_EQ(daz_system(tool.c_str(), "one 'two three'", dir.c_str()), 1);
  ASSERT_TRUE(waitForFile(out));
  EXPECT_EQ(readFile(out), "2|one|two three|" + dir);
}

TEST(DazSystem, FolderNameIsNotACommand) {
  TempDir tmp;
  const std::string tool = tmp.file("tool");
  const std::string out = tmp.file("out.txt");
  ASSERT_TRUE(writeFile(tool, "#!/bin/sh\necho ran > \"" + out + ".tmp\"\nmv \"" + out + ".tmp\" \"" + out + "\"\n"));
  ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
  // This folder does not exist, and its name would run a touch command if it were pasted unquoted
  // into a shell line. The tool is still expected to start and to write its file, so the missing
  // folder alone does not make the call fail.
  const std::string evil = tmp.path() + "x; touch " + tmp.file("pwned") + "; echo ";
  CaptureStderr();
  EXPECT_EQ(daz_system(tool.c_str(), "", evil.c_str()), 1);
  ASSERT_TRUE(waitForFile(out));
  GetCapturedStderr();
  EXPECT_FALSE(fileExists(tmp.file("pwned")));
}

TEST(DazSystem, MissingExecutable) {
  TempDir tmp;
  EXPECT_EQ(daz_system(tmp.file("none").c_str(), "", tmp.path().c_str()), -1);
  EXPECT_EQ(daz_system("no-such-command-on-this-system", "", nullptr), -1);
  EXPECT_EQ(daz_system(nullptr, "", nullptr), -1);
}

// ------------------------------------------------------------ opening URLs

// Puts a stand-in for the desktop opener first on the PATH: it writes the
// count and the first of its arguments to a file.
class DazUrlOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old PATH is kept for TearDown; the check against null is needed because a std::string
    // cannot be built from the null that getenv returns for an unset variable.
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    out_ = tmp_.file("opened.txt");
    ASSERT_TRUE(writeFile(tmp_.file("xdg-open"), "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + out_ +
                                                    ".tmp\"\nmv \"" + out_ + ".tmp\" \"" + out_ + "\"\n"));
    ASSERT_EQ(chmod(tmp_.file("xdg-open").c_str(), 0755), 0);
    setenv("PATH", (tmp_.path() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }
  std::string opened() {
    if (!waitForFile(out_)) return "(not opened)";
    const std::string s = readFile(out_);
    // The file is removed once read, so that the next case waits for its own call and does not
    // pick up this answer.
    std::remove(out_.c_str());
    return s;
  }
  TempDir tmp_;
  std::string saved_path_, out_;
};

TEST_F(DazUrlOpen, HandsTheUrlAsOneArgument) {
  struct Case {
    const char* url;
    const char* opened;
  };
  // A path that starts with a slash becomes a file URL, and spaces become %20. Characters such as
  // ";", "&" and "$" pass unchanged, so they must reach the opener without a shell reading them.
  // The leading "1|" is the argument count: the URL arrived in one piece.
  const std::vector<Case> cases = {
      {"/Users/me/My file.html", "1|file:///Users/me/My%20file.html"},
      {"https://example.org/a?b=1&c=2", "1|https://example.org/a?b=1&c=2"},
      {"x; touch pwned; $(touch pwned2) `touch pwned3`", "1|x;%20touch%20pwned;%20$(touch%20pwned2)%20`touch%20pwned3`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(daz_url_open(c.url), 1);
    EXPECT_EQ(opened(), c.opened);
  }
  EXPECT_FALSE(fileExists("pwned"));
  EXPECT_FALSE(fileExists("pwned2"));
  EXPECT_FALSE(fileExists("pwned3"));
  EXPECT_EQ(daz_url_open(nullptr), 1);
}

TEST_F(DazUrlOpen, ReportsFailureToStart) {
  TempDir empty;
  setenv("PATH", empty.path().c_str(), 1);
  CaptureStderr();
  EXPECT_EQ(daz_url_open("https://example.org/"), -2);
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("\n daz_url_open error : cannot start xdg-open"), std::string::npos) << err;
}

// ------------------------------------------------------------ downloads

std::string base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    // Each round packs up to three bytes into 24 bits, filling missing ones with zero, and emits n
    // + 1 letters followed by "=" signs. A lone "A" (0x41) gives 0x410000, whose two leading
    // groups of six bits are both 16, so the output is "QQ==".
    const size_t n = std::min<size_t>(3, in.size() - i);
    unsigned v = 0;
    for (size_t k = 0; k < 3; k++) v = (v << 8) | (k < n ? static_cast<unsigned char>(in[i + k]) : 0u);
    for (size_t k = 0; k < 4; k++) out += k <= n ? t[(v >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

// A loopback HTTP server on its own thread; `answer` maps a request (its
// first line and headers) to a whole response, or "" to never answer.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<std::string(const std::string&)> answer) : answer_(answer) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, and getsockname reads it back for url(). The socket
    // is already listening before the thread starts, so a client that connects at once waits in
    // the queue and is not refused.
    a.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the thread uses fd_ until it sees stop_, so the socket is closed only after
  // the join. The join can take as long as the poll or the sleep the thread is in, up to 2 s while
  // it waits for a request.
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The short wait returns control to the loop, so stop_ is noticed within about 50 ms even if
      // nobody connects; a plain blocking accept would hold up the destructor.
      if (poll(&p, 1, 50) <= 0) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char buf[1024];
      // An empty line ends the headers of a request, and one recv may deliver only part of them,
      // so the pieces are gathered until it appears. A request body is not waited for.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, n);
      }
      const std::string response = answer_(request);
      // An empty response keeps this connection open without a word until the server is destroyed.
      // There is just one thread, so no later request to the same server is answered either.
      if (response.empty()) {
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else {
        size_t sent = 0;
        while (sent < response.size()) {
          // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
          // closed by the client into an error return; otherwise SIGPIPE could end the whole test
          // program.
          const ssize_t n = send(c, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += n;
        }
      }
      close(c);
    }
  }
  std::function<std::string(const std::string&)> answer_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string response(int status, const std::string& body) {
  const char* reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : status == 404 ? "Not Found" : "Error";
  // The announced length lets the client tell a complete body from a cut one, and "Connection:
  // close" matches the server, which closes after a single response.
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

const std::string kUser = "bq-user";
// Basic authentication joins user and password with a colon and splits at the first one, so a
// colon is allowed in the password. The 79 joined bytes encode to 108 characters, long enough to
// show up an encoder that breaks or cuts its lines.
const std::string kPassword = std::string(60, 'p') + ":with colon";  // longer than any 50-byte line

std::string binaryBody() {
  std::string body;
  for (int i = 0; i < 5000; i++) body += static_cast<char>(i % 256);
  return body;
}

std::string route(const std::string& request) {
  // rfind with position 0 tests only the beginning of the request. The space after the path is
  // part of the match, so a longer path that merely begins with "/ok" is not taken for it.
  if (request.rfind("GET /ok ", 0) == 0 || request.rfind("POST /ok ", 0) == 0) return response(200, binaryBody());
  if (request.rfind("GET /missing ", 0) == 0) return response(404, "<html>not found page</html>");
  if (request.rfind("GET /broken ", 0) == 0) return response(500, "<html>server error page</html>");
  if (request.rfind("GET /auth ", 0) == 0) {
    // The line end belongs to the expected text, so the header must hold the credentials unbroken
    // and with nothing after them. Anything else gets 401.
    const std::string expected = "Authorization: Basic " + base64(kUser + ":" + kPassword) + "\r\n";
    return request.find(expected) != std::string::npos ? response(200, "secret") : response(401, "who?");
  }
  if (request.rfind("GET /silent ", 0) == 0) return "";
  return response(404, "unknown");
}

TEST(DazUrlGet, DownloadsAndFailsCleanly) {
  LoopbackServer server(route);
  TempDir tmp;
  struct Case {
    const char* name;
    std::string path;
    const char* user;
    const char* password;
    int expected;
    std::string content;  // when it succeeds
  };
  const std::vector<Case> cases = {
      {"binary page", "/ok", nullptr, nullptr, 1, binaryBody()},
      {"not found", "/missing", nullptr, nullptr, -1, ""},
      {"server error", "/broken", nullptr, nullptr, -1, ""},
      {"credentials", "/auth", kUser.c_str(), kPassword.c_str(), 1, "secret"},
      {"no credentials", "/auth", nullptr, nullptr, -1, ""},
      {"user without password sends none", "/auth", kUser.c_str(), nullptr, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dest = tmp.file("download.bin");
    // An older file is put at the destination for every case: a success has to replace it whole,
    // and a failure must leave no file there, not even the old one.
    ASSERT_TRUE(writeFile(dest, "an older file"));
    CaptureStdout();
    EXPECT_EQ(daz_url_get(server.url(c.path).c_str(), dest.c_str(), c.user, c.password, 10), c.expected);
    const std::string out = GetCapturedStdout();
    if (c.expected == 1) {
      EXPECT_EQ(readFile(dest), c.content);
    } else {
      EXPECT_FALSE(fileExists(dest));  // no error page saved, nothing left
      // 22 is libcurl's code for an HTTP status of 400 or more when it is told to treat those as
      // errors. All the failing rows end this way, with 404, 500 or 401.
      EXPECT_NE(out.find("\n daz_url_get - error in CURL processing (22)."), std::string::npos) << out;
    }
  }
}

TEST(DazUrlGet, UnreachableTimeoutAndBadDestination) {
  TempDir tmp;
  // A port that was just free: nobody listens there.
  int port;
  {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    close(s);
  }
  const std::string dest = tmp.file("d");
  CaptureStdout();
  EXPECT_EQ(daz_url_get(("http://127.0.0.1:" + std::to_string(port) + "/x").c_str(), dest.c_str(), nullptr,
                        nullptr, 5),
            -1);
  EXPECT_FALSE(fileExists(dest));

  LoopbackServer silent(route);
  // The server accepts this request and then says nothing, so only the limit of 1 second, the last
  // argument, can end the call.
  EXPECT_EQ(daz_url_get(silent.url("/silent").c_str(), dest.c_str(), nullptr, nullptr, 1), -1);
  EXPECT_FALSE(fileExists(dest));

  // The server is still held by the silent request above, so these calls get no answer from it.
  // They have to fail because of their own arguments: a folder that does not exist, or a null.
  EXPECT_EQ(daz_url_get(silent.url("/ok").c_str(), tmp.file("no/such/dir").c_str(), nullptr, nullptr, 5), -1);
  EXPECT_EQ(daz_url_get(nullptr, dest.c_str(), nullptr, nullptr, 5), -1);
  EXPECT_EQ(daz_url_get(silent.url("/ok").c_str(), nullptr, nullptr, nullptr, 5), -1);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("\n daz_url_get - error opening destination file."), std::string::npos) << out;
}

TEST(DazUrlPost, ReturnsLibcurlCode) {
  LoopbackServer server(route);
  CaptureStdout();
  EXPECT_EQ(daz_url_post(server.url("/ok").c_str(), nullptr, nullptr), 0);
  // The route for "/missing" is for GET only; this POST falls through to the last 404, which gives
  // the same libcurl code. Unlike daz_url_get, which returns 1 or -1, the post hands that code
  // back, with 0 for success.
  EXPECT_EQ(daz_url_post(server.url("/missing").c_str(), nullptr, nullptr), 22);
  EXPECT_EQ(daz_url_post(nullptr, nullptr, nullptr), -1);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("\n daz_url_post: curl_easy_perform() failed: 22\n"), std::string::npos) << out;
}

// ------------------------------------------------------------ idle slots

std::vector<int> g_idle_calls;
void countIdle(void* data) { g_idle_calls.push_back(*static_cast<int*>(data)); }
void removeSelf(void* data) {
  g_idle_calls.push_back(*static_cast<int*>(data));
  daz_idle_remove(removeSelf, data);
}

class DazIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The slots outlive a single test, so they are emptied before and after each one; the slot
    // numbers expected below count on starting from none in use.
    daz_clean();
    g_idle_calls.clear();
  }
  void TearDown() override { daz_clean(); }
};

TEST_F(DazIdle, TenSlotsThenRefusal) {
  int ids[11];
  for (int i = 0; i < 10; i++) {
    ids[i] = i;
    // The result is the slot number, 0 to 9. The same function fills all ten slots, so a later
    // look-up or removal must compare the data pointer too: removing with &ids[3] may free only
    // slot 3.
    EXPECT_EQ(daz_idle_add(countIdle, 0, &ids[i]), i);
  }
  ids[10] = 10;
  EXPECT_EQ(daz_idle_add(countIdle, 0, &ids[10]), -1);
  EXPECT_EQ(daz_idle_add(nullptr, 0, &ids[10]), -1);
  EXPECT_EQ(daz_idle_has(countIdle, &ids[3]), 1);
  daz_idle_remove(countIdle, &ids[3]);
  EXPECT_EQ(daz_idle_has(countIdle, &ids[3]), 0);
  daz_idle_remove(countIdle, &ids[3]);  // no match: nothing happens
  // The freed slot is reused first.
  EXPECT_EQ(daz_idle_add(countIdle, 0, &ids[10]), 3);
  EXPECT_EQ(daz_idle_has(countIdle, &ids[10]), 1);
}

TEST_F(DazIdle, RunFromTheEventLoopUntilRemoved) {
  int a = 1, b = 2;
  ASSERT_EQ(daz_idle_add(countIdle, 0, &a), 0);
  ASSERT_EQ(daz_idle_add(countIdle, 5, &b), 1);
  // Fl::wait(0.0) runs what is due and returns without blocking. How often a function runs in four
  // rounds is left open, so the checks ask for at least one call.
  for (int i = 0; i < 4; i++) Fl::wait(0.0);
  EXPECT_GE(std::count(g_idle_calls.begin(), g_idle_calls.end(), 1), 1);
  EXPECT_GE(std::count(g_idle_calls.begin(), g_idle_calls.end(), 2), 1);
  daz_idle_remove(countIdle, &a);
  // The record is cleared after the removal, so that a 1 found later can only come from a call
  // made since.
  g_idle_calls.clear();
  for (int i = 0; i < 4; i++) Fl::wait(0.0);
  EXPECT_EQ(std::count(g_idle_calls.begin(), g_idle_calls.end(), 1), 0);
  EXPECT_GE(std::count(g_idle_calls.begin(), g_idle_calls.end(), 2), 1);
  // The clean-up unregisters the rest.
  daz_clean();
  EXPECT_EQ(daz_idle_has(countIdle, &b), 0);
  g_idle_calls.clear();
  for (int i = 0; i < 4; i++) Fl::wait(0.0);
  EXPECT_TRUE(g_idle_calls.empty());
}

TEST_F(DazIdle, FunctionMayRemoveItself) {
  int a = 7;
  // The function removes its own slot while it is being called, so the code that runs the slots
  // must cope with one emptied under it. In four rounds it may run exactly once.
  ASSERT_EQ(daz_idle_add(removeSelf, 20, &a), 0);
  for (int i = 0; i < 4; i++) Fl::wait(0.0);
  EXPECT_EQ(g_idle_calls, std::vector<int>{7});
  EXPECT_EQ(daz_idle_has(removeSelf, &a), 0);
}

// ------------------------------------------------------------ timers

// Timers are checked by the order in which FLTK runs them beside plain FLTK
// timers added at the same moment, never by a clock: FLTK 1.3 shortens a
// timer added outside a timer's callback by how late the last timer it ran
// fired, so on a busy machine a 0.1 s timer fires after 0.08 s. Timers added
// together are shortened alike and keep their order, as long as none is
// shortened below 50 ms before now: those FLTK makes due at once.
using Clock = std::chrono::steady_clock;
std::vector<std::string> g_fired;
void fireTag(void* tag) { g_fired.push_back(static_cast<const char*>(tag)); }
int g_repeats = 0;
std::vector<int> g_repeatsSeen;
void fireRepeat(void*) {
  // The first and second firings set the timer again and the third does not, so the chain stops by
  // itself with g_repeats at 3.
  if (++g_repeats < 3) daz_timeout_repeat(fireRepeat, nullptr, 0.01);
}
void seeRepeats(void*) { g_repeatsSeen.push_back(g_repeats); }

// Runs FLTK's timers until the condition holds; false after `timeout` seconds.
bool runUntil(const std::function<bool()>& condition, double timeout = 10.0) {
  // The steady clock is not affected by changes to the system time. The deadline only guards
  // against hanging; the condition is looked at first, so one met just at the end still counts.
  // Each Fl::wait blocks for at most 0.01 s, which keeps both checks frequent.
  const auto end = Clock::now() + std::chrono::duration<double>(timeout);
  while (!condition()) {
    if (Clock::now() > end) return false;
    Fl::wait(0.01);
  }
  return true;
}

// Runs a timer of no delay at once, without waiting: the lateness FLTK then
// applies to the next timers is at most the 50 ms it lets stand, or the
// moment between this timer's start and its run, never whatever an earlier
// test left (a wait for a timer with a delay would give it the time the
// machine took to wake the test).
void settleTimers() {
  // A lambda that captures nothing can be passed as FLTK's plain callback pointer, and it can
  // still reach a static variable. Being static, the flag keeps its value between calls and must
  // be reset each time.
  static bool fired;
  fired = false;
  Fl::add_timeout(0.0, [](void*) { fired = true; });
  while (!fired) Fl::wait(0.0);
}

TEST(DazTimeout, DelayRaisedToOneTenth) {
  g_fired.clear();
  settleTimers();
  // Our timers asked for 0, 0.02 and 0.2 s, among plain FLTK timers of
  // 0.05, 0.15 and 0.25 s: the short ones wait their tenth of a second.
  const struct {
    double seconds;
    const char* tag;
    bool ours;
  } timers[] = {{0.05, "fltk 0.05", false}, {0.15, "fltk 0.15", false}, {0.25, "fltk 0.25", false},
                {0.0, "ours 0", true},      {0.02, "ours 0.02", true},  {0.2, "ours 0.2", true}};
  for (const auto& t : timers) {
    void* tag = const_cast<char*>(t.tag);
    if (t.ours)
      daz_timeout_add(fireTag, tag, t.seconds);
    else
      Fl::add_timeout(t.seconds, fireTag, tag);
  }
  EXPECT_EQ(daz_timeout_has(fireTag, const_cast<char*>("ours 0.02")), 1);
  ASSERT_TRUE(runUntil([&] { return g_fired.size() >= std::size(timers); }));
  // Delays of 0 and 0.02 s are raised to 0.1 s, which puts both between the plain 0.05 and 0.15 s
  // timers, in the order they were added. The 0.2 s one is above the minimum and stays between
  // 0.15 and 0.25 s.
  EXPECT_EQ(g_fired, (std::vector<std::string>{"fltk 0.05", "ours 0", "ours 0.02", "fltk 0.15", "ours 0.2",
                                                "fltk 0.25"}));
  for (const auto& t : timers) EXPECT_EQ(daz_timeout_has(fireTag, const_cast<char*>(t.tag)), 0) << t.tag;
}

TEST(DazTimeout, RemoveAndRepeat) {
  g_fired.clear();
  daz_timeout_add(fireTag, const_cast<char*>("removed"), 0.0);
  daz_timeout_remove(fireTag, const_cast<char*>("removed"));
  EXPECT_EQ(daz_timeout_has(fireTag, const_cast<char*>("removed")), 0);
  settleTimers();
  // Repeated every 0.01 s asked, that is every tenth: at 0.25 s two of the
  // three firings at most have run (each repeat counts from when the one
  // before was due, or from its late firing).
  g_repeats = 0;
  g_repeatsSeen.clear();
  daz_timeout_add(fireRepeat, nullptr, 0.0);
  Fl::add_timeout(0.25, seeRepeats);
  // Both events are awaited, since the third firing, near 0.3 s, and the probe, at 0.25 s, may
  // come late on a busy machine. Stopping at the first would leave the other timer pending for a
  // later test.
  ASSERT_TRUE(runUntil([] { return g_repeats >= 3 && !g_repeatsSeen.empty(); }));
  EXPECT_TRUE(g_fired.empty());
  EXPECT_EQ(g_repeats, 3);
  EXPECT_EQ(daz_timeout_has(fireRepeat, nullptr), 0);
  ASSERT_EQ(g_repeatsSeen.size(), 1u);
  EXPECT_GE(g_repeatsSeen[0], 1);
  EXPECT_LE(g_repeatsSeen[0], 2);
}

TEST(DazSleep, BelowOneSecondOnly) {
  const auto start = Clock::now();
  // 1000 ms is already refused, so the longest sleep accepted is below one second. A refusal
  // returns -1 at once and does not shorten the request to fit.
  EXPECT_EQ(daz_sleep(1000), -1);
  EXPECT_EQ(daz_sleep(5000), -1);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 0.5);  // did not sleep
  EXPECT_EQ(daz_sleep(20), 0);
  // The time is counted from before the refused calls, which can only add to it. The bound is 19
  // ms for a sleep of 20 to leave room for timer rounding.
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 0.019);
  EXPECT_EQ(daz_sleep(0), 0);
}

// ------------------------------------------------------------ screen, stubs, choosers

TEST(DazScreen, PixelsAndMillimetres) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  const int w = daz_screen_width(false), h = daz_screen_height(false);
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  // The fixed values hold for this size only: 1280 * 25.6 / 72 = 455.1 and 1024 * 25.6 / 72 =
  // 364.1, both cut to whole numbers. On any other screen just the formula for the width is
  // checked below.
  if (w == 1280 && h == 1024) {  // the test screen
    EXPECT_EQ(daz_screen_width(true), 455);
    EXPECT_EQ(daz_screen_height(true), 364);
  }
  EXPECT_EQ(daz_screen_width(true), static_cast<int>(w * 25.6 / 72));
}

TEST(DazStubs, ReturnTheirFixedAnswers) {
  // The text ends in a lone byte 0xe9, which is not valid UTF-8. Both conversions must hand back
  // the very same pointer, so the caller gets its own string and no new one to free.
  const char* t = "texte \xe9";
  EXPECT_EQ(daz_utf8_to_locale(t), t);
  EXPECT_EQ(daz_locale_to_utf8(t), t);
  EXPECT_EQ(daz_clipboard_get_text(), nullptr);
  EXPECT_EQ(daz_clipboard_set_text("x"), -1);
  EXPECT_EQ(daz_print_file("x"), -1);
  EXPECT_EQ(daz_filelink_create("a", "b"), -1);
}

TEST(DazChooser, NothingChosenBeforeAnyDialog) {
  // These values describe the last dialog, so the test must run before one has been opened. gtest
  // runs suites in the order they are defined unless told to shuffle, which puts this one ahead of
  // the chooser tests below.
  EXPECT_EQ(daz_get_opened_files_count(), 0);
  EXPECT_EQ(daz_get_opened_file(0), nullptr);
  EXPECT_EQ(daz_get_opened_file(-1), nullptr);
  EXPECT_EQ(daz_get_files_filter_value(), -1);
  EXPECT_EQ(daz_get_color(nullptr), 0);
}

}  // namespace

// ------------------------------------------------------------ choosers under X

namespace {

// Answers the open chooser from a timer: picks `g_pick` (or cancels when
// empty) through FLTK's own file chooser behind the native one.
std::string g_pick;
bool g_chooser_seen = false;
void answerChooser(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    // FLTK's file chooser stores itself as the user data of its window, which is how the object is
    // reached from here. Nothing checks the type behind the void pointer, so the cast relies on a
    // shown modal window with user data being that chooser.
    Fl_File_Chooser* fc = static_cast<Fl_File_Chooser*>(w->user_data());
    if (!fc || !w->shown() || !w->modal()) continue;
    g_chooser_seen = true;
    if (!g_pick.empty()) fc->value(g_pick.c_str());
    if (g_pick.empty()) fc->value("");
    // The chooser waits in its own event loop for as long as its window is shown; hiding it lets
    // the blocked call return with the value set above.
    w->hide();
    return;
  }
  // No dialog is up yet, so the timer tries again in 0.1 s. On a slow machine the first delay may
  // be too short for the window to appear.
  Fl::repeat_timeout(0.1, answerChooser);
}

class DazChooserX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    // A GTK dialog is not made of FLTK windows, so the answering timer could not find it and the
    // call would block. FLTK's own chooser is therefore forced before a dialog is opened.
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    g_chooser_seen = false;
  }
};

TEST_F(DazChooserX, PickAndCancel) {
  TempDir tmp;
  ASSERT_TRUE(writeFile(tmp.file("scene.obj"), "v 0 0 0\n"));
  g_pick = tmp.file("scene.obj");
  // The timer has to be set before the call below, which does not return until the dialog is
  // closed; the dialog's event loop is what runs the timer.
  Fl::add_timeout(0.3, answerChooser);
  EXPECT_EQ(str(daz_get_file(0, "Scenes\t*.obj\n", nullptr)), tmp.file("scene.obj"));
  EXPECT_TRUE(g_chooser_seen);
  EXPECT_EQ(daz_get_opened_files_count(), 1);
  EXPECT_EQ(str(daz_get_opened_file(0)), tmp.file("scene.obj"));
  EXPECT_EQ(daz_get_opened_file(1), nullptr);
  EXPECT_GE(daz_get_files_filter_value(), 0);

  g_pick.clear();
  g_chooser_seen = false;
  Fl::add_timeout(0.3, answerChooser);
  // A cancelled dialog returns null and also wipes what the one before had left: the count goes
  // back to 0 and the filter to -1, so the earlier file cannot be taken for a new choice.
  EXPECT_EQ(daz_get_file(1, nullptr, "new.obj"), nullptr);
  EXPECT_TRUE(g_chooser_seen);
  EXPECT_EQ(daz_get_opened_files_count(), 0);
  EXPECT_EQ(daz_get_files_filter_value(), -1);

  ASSERT_EQ(daz_directory_create(tmp.file("chosen dir").c_str()), 1);
  g_pick = tmp.file("chosen dir");
  g_chooser_seen = false;
  Fl::add_timeout(0.3, answerChooser);
  const std::string dir = str(daz_get_dir(tmp.path().c_str()));
  EXPECT_TRUE(g_chooser_seen);
  // Only the beginning is compared, so something added after the folder's name, such as a final
  // slash, does not matter.
  EXPECT_EQ(dir.substr(0, g_pick.size()), g_pick);
}

// Answers the colour chooser from a timer: sets the colour and presses OK, or
// closes the window (cancel).
bool g_color_accept = false;
std::string g_color_title;
void answerColor(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (!w->shown() || !w->modal()) continue;
    g_color_title = w->label() ? w->label() : "";
    Fl_Widget* ok = nullptr;
    for (int i = 0; i < w->children(); i++) {
      Fl_Widget* c = w->child(i);
      // The colour is set before it is decided whether to accept, so on a cancel the dialog really
      // holds a changed colour, and the test can show that it does not reach the caller.
      if (Fl_Color_Chooser* cc = dynamic_cast<Fl_Color_Chooser*>(c)) cc->rgb(0.25, 0.5, 1.0);
      // The OK button has no name to look it up by, so it is found by its text. fl_ok is the label
      // FLTK itself uses for it, which keeps the match right if that text is translated.
      if (c->label() && std::strcmp(c->label(), fl_ok) == 0) ok = c;
    }
    if (g_color_accept && ok)
      ok->do_callback();
    else
      w->hide();
    return;
  }
  Fl::repeat_timeout(0.1, answerColor);
}

TEST_F(DazChooserX, ColorChooserWritesBackOnlyOnAcceptance) {
  float rgb[3] = {0.1f, 0.2f, 0.3f};
  // The cancel comes first, while the array still holds its starting values; after the accepted
  // round there would be no way to tell a refused write from a repeated one.
  g_color_accept = false;
  Fl::add_timeout(0.3, answerColor);
  EXPECT_EQ(daz_get_color(rgb), 0);
  EXPECT_EQ(g_color_title, "Color chooser");
  EXPECT_FLOAT_EQ(rgb[0], 0.1f);
  EXPECT_FLOAT_EQ(rgb[2], 0.3f);

  g_color_accept = true;
  Fl::add_timeout(0.3, answerColor);
  EXPECT_EQ(daz_get_color(rgb), 1);
  EXPECT_NEAR(rgb[0], 0.25f, 1e-6);
  EXPECT_NEAR(rgb[1], 0.5f, 1e-6);
  EXPECT_NEAR(rgb[2], 1.0f, 1e-6);
}

}  // namespace
