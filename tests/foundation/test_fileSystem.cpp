/*
 * Tests isInteger on a table of texts and tests makeDir and checkDirExist inside a fresh temporary
 * directory. The fixture creates this directory for each test and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/fileSystem.h"

TEST(fileSystem, IsIntegerTable) {
  struct Case {
    std::string text;
    bool expected;
  };
  // The range is that of a 32-bit int: 2147483647 and -2147483648 pass, and one beyond either
  // fails. The NUL case is built with an explicit length of 3 so that the NUL stays in the text.
  const Case cases[] = {
      {"12", true},           {"-3", true},          {"+7", true},        {"0", true},
      {"2147483647", true},   {"-2147483648", true}, {"007", true},       {"", false},
      {"+", false},           {"-", false},          {" 5", false},       {"5 ", false},
      {"1.0", false},         {"1e3", false},        {"0x10", false},     {"12a", false},
      {"+-5", false},         {"2147483648", false}, {"-2147483649", false},
      {"99999999999999999999999", false},            {std::string("1\0" "2", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isInteger(c.text), c.expected) << "\"" << c.text << "\"";
}

class fileSystemDirectories : public ::testing::Test {
protected:
  std::string root;
  void SetUp() override {
    // mkdtemp overwrites the trailing XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/lorvane_fs_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
};

TEST_F(fileSystemDirectories, MakeDirCreatesOrReportsFailure) {
  std::string fresh = root + "/out";
  EXPECT_FALSE(checkDirExist(fresh.c_str()));
  EXPECT_TRUE(makeDir(fresh.c_str()));
  EXPECT_TRUE(checkDirExist(fresh.c_str()));
  struct stat status;
  ASSERT_EQ(stat(fresh.c_str(), &status), 0);
  // The umask can only be read by setting it, so it is set to 0 and restored. With a mask of 022,
  // the expected mode is 0755.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0755u & ~mask);

  EXPECT_TRUE(makeDir(fresh.c_str()));  // already there: nothing to do

  std::string file = root + "/plain.txt";
  std::ofstream(file) << "x";
  // A plain file at the path makes makeDir fail rather than count as an existing directory.
  EXPECT_FALSE(makeDir(file.c_str()));  // a file is in the way
  EXPECT_FALSE(checkDirExist(file.c_str()));

  std::string orphan = root + "/missing/child";
  // makeDir creates no missing parents.
  EXPECT_FALSE(makeDir(orphan.c_str()));  // parent does not exist
  EXPECT_FALSE(checkDirExist(orphan.c_str()));
  EXPECT_FALSE(makeDir(""));
}
