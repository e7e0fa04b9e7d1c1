// Files written for one test in the test program's temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using TBytes = std::vector<uint8_t>;

// A folder of its own for the running test, removed again by the destructor.
class TTempDir {
 public:
  TTempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Short, so that paths fit in texture IDs (63 characters).
    const size_t hash = std::hash<std::string>{}(std::string(info->test_suite_name()) + "." + info->name());
    // The process ID keeps runs of the same test in other build folders apart.
    char name[40];
    std::snprintf(name, sizeof name, "nz%x_%08x", static_cast<unsigned>(::getpid()), static_cast<unsigned>(hash));
    Path = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove_all(Path);
    std::filesystem::create_directories(Path);
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // Writes bytes to name (sub-folders are made) and returns the full path.
  std::string Write(const std::string& name, const TBytes& bytes) const {
    const auto file = Path / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
  std::string Write(const std::string& name, const std::string& text) const {
    return Write(name, TBytes(text.begin(), text.end()));
  }
  std::string Dir() const { return Path.string() + "/"; }
  // The full path of name in the folder (nothing is written).
  std::string File(const std::string& name) const { return (Path / name).string(); }

  std::filesystem::path Path;
};

inline TBytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
