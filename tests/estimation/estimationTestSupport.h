#pragma once

// A temporary working directory for tests that read and write files, with the console echo off;
// the current directory and the switch are restored afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/quietConsole.h"

inline void writeWholeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

class EstimationTempDir : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "lorvane_est_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    quiet_ = std::make_unique<QuietConsole>();
  }
  void TearDown() override {
    quiet_.reset();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;

private:
  std::filesystem::path previous_;
  std::unique_ptr<QuietConsole> quiet_;
};
