/*
 * Filesystem helpers for the spectrum tests. ScratchDir gives each test a directory of its own
 * under the system temp path, named from the suite, the test and the process id, and emptied both
 * before and after use. readWholeFile and writeWholeFile move whole files in binary mode, so
 * comparisons are byte exact. CurrentDir switches the working directory and restores the previous
 * one when it is destroyed.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>


// A fresh directory named after the running test, removed with its files at the end.
class ScratchDir {
public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised test names contain '/', which would otherwise turn the name into a nested
    // path.
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / ("lorvane_" + name + "_" + std::to_string(::getpid()));
    // Removes leftovers of an earlier run with the same name and pid, so the test starts in an
    // empty directory.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string str() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Names of the regular files in the directory.
  std::set<std::string> files() const { return filesIn(path_); }

  static std::set<std::string> filesIn(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    return names;
  }

private:
  std::filesystem::path path_;
};

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Runs the current directory change for the lifetime of the object.
class CurrentDir {
public:
  explicit CurrentDir(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDir() { std::filesystem::current_path(previous_); }

private:
  std::filesystem::path previous_;
};
