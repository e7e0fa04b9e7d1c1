// Where the desktop keeps things: the XDG data directories and the user's
// pictures folder, read from the environment and the user-dirs file.
#include "Platform/Platform.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test and puts it back after.
class TEnvironment {
 public:
  // Runs even when an expectation failed, so a changed HOME does not leak into later tests.
  ~TEnvironment() {
    for (const auto& [name, value] : Saved) {
      if (value.second) {
        setenv(name.c_str(), value.first.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  // Only the first call for a name records the old value; a second call would otherwise save the
  // test's own value as the one to restore. A null value removes the variable.
  void Set(const std::string& name, const char* value) {
    if (Saved.find(name) == Saved.end()) {
      const char* old = std::getenv(name.c_str());
      Saved[name] = {old != nullptr ? old : "", old != nullptr};
    }
    if (value != nullptr) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  // Name to old value and whether it was set at all, which keeps a variable that was empty apart
  // from one that was absent.
  std::map<std::string, std::pair<std::string, bool>> Saved;
};

TEST(DesktopDirectoriesTest, DataDirectoriesFollowTheXdgRules) {
  struct TCase {
    const char* DataHome;
    const char* DataDirs;
    std::vector<std::string> Expected;
  };
  // The user's directory comes first, then the system ones in their listed order, with trailing
  // slashes kept as written. An empty variable gives the same defaults as an unset one.
  const TCase cases[] = {
      {nullptr, nullptr, {"/home/u/.local/share", "/usr/local/share/", "/usr/share/"}},
      {"/data/home", "/a:/b/", {"/data/home", "/a", "/b/"}},
      {"relative", "x:/a::y", {"/home/u/.local/share", "/a"}},  // relative entries are ignored
      {"", "", {"/home/u/.local/share", "/usr/local/share/", "/usr/share/"}},
  };
  for (const TCase& c : cases) {
    // Made inside the loop, so each case's variables are restored before the next case starts.
    TEnvironment environment;
    environment.Set("HOME", "/home/u");
    environment.Set("XDG_DATA_HOME", c.DataHome);
    environment.Set("XDG_DATA_DIRS", c.DataDirs);
    EXPECT_EQ(Platform::DataDirectories(), c.Expected) << (c.DataHome ? c.DataHome : "-");
  }
}

TEST(DesktopDirectoriesTest, PicturesFolderFromTheUserDirsFile) {
  TTempDir temp;
  const fs::path home = temp.Path;
  fs::create_directories(home / ".config");
  fs::create_directories(home / "Bilder");
  struct TCase {
    const char* Line;  // null: no user-dirs file
    std::string Expected;
  };
  const TCase cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", (home / "Bilder").string()},
      {"XDG_PICTURES_DIR=\"$HOME/Missing\"", ""},  // a folder that does not exist
      {"XDG_PICTURES_DIR=\"$HOME/\"", ""},         // turned off
      {"# XDG_PICTURES_DIR=\"$HOME/Bilder\"", ""},
      {nullptr, ""},
  };
  for (const TCase& c : cases) {
    TEnvironment environment;
    environment.Set("HOME", home.c_str());
    // With this unset the file is looked for in .config under HOME, which is where the test writes
    // it.
    environment.Set("XDG_CONFIG_HOME", nullptr);
    // Clears the previous case's file, otherwise the null case would still find one. Removing a
    // file that is not there is no error.
    fs::remove(home / ".config" / "user-dirs.dirs");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the lookup reads it. The desktop line ahead of the tested one checks that other
    // entries are passed over.
    if (c.Line != nullptr) std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                                               << c.Line << "\n";
    EXPECT_EQ(Platform::PicturesDirectory(), c.Expected) << (c.Line ? c.Line : "no file");
  }
}

}  // namespace
