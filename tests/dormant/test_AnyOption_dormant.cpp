/*
 * Checks how AnyOption reads options. Flags are found by long name or by character, and plain
 * arguments are kept up to a limit. The kind an option is registered with decides whether the
 * command line or a resource file may set it. In resource file lines, comments, delimiters and
 * blanks are handled, and a file that cannot be opened is reported.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/AnyOption.h"
#include "tests/support/optionArgs.h"

TEST(AnyOption, FlagsReadByNameOrCharacter) {
  // registerSample gives -d the long name dsfs, so the short and long lookups both see it; --msfs
  // is found by its character m.
  Args args({"-d", "--msfs"});
  AnyOption opt;
  registerSample(opt);
  opt.processCommandArgs(args.argc(), args.argv());
  EXPECT_TRUE(opt.getFlag('d'));
  EXPECT_TRUE(opt.getFlag("dsfs"));
  EXPECT_TRUE(opt.getFlag('m'));
  EXPECT_FALSE(opt.getFlag('q'));
  EXPECT_FALSE(opt.getFlag("quiet"));
  EXPECT_FALSE(opt.getFlag("unregistered"));
}

TEST(AnyOption, PlainArgumentsUpToALimit) {
  Args limited({"a", "b", "c"});
  AnyOption two;
  // The limit of 2 keeps a and b; c is dropped.
  two.processCommandArgs(limited.argc(), limited.argv(), 2);
  ASSERT_EQ(two.getArgc(), 2);
  EXPECT_STREQ(two.getArgv(1), "b");
}

TEST(AnyOption, KindsDecideWhereAnOptionIsAccepted) {
  const auto file = std::filesystem::temp_directory_path() / "anyoption_kinds.rc";
  {
    std::ofstream f(file);
    f << "cmdval : fromfile\nfileval : fromfile\nfileflag\ncmdflag\n";
  }
  Args args({"--cmdval", "x", "--fileval", "y", "--fileflag", "--cmdflag"});
  AnyOption opt;
  opt.setCommandOption("cmdval");
  opt.setFileOption("fileval");
  opt.setFileFlag("fileflag");
  opt.setCommandFlag("cmdflag");
  // File-only options given on the command line are not set and are reported as unknown; the value
  // y is not listed.
  opt.processCommandArgs(args.argc(), args.argv());
  EXPECT_STREQ(opt.getValue("cmdval"), "x");
  EXPECT_EQ(opt.getValue("fileval"), nullptr);
  EXPECT_FALSE(opt.getFlag("fileflag"));
  EXPECT_TRUE(opt.getFlag("cmdflag"));
  EXPECT_EQ(opt.unknownOptions(), (std::vector<std::string>{"--fileval", "--fileflag"}));

  AnyOption fromFile;
  fromFile.setCommandOption("cmdval");
  fromFile.setFileOption("fileval");
  fromFile.setFileFlag("fileflag");
  fromFile.setCommandFlag("cmdflag");
  // From the file, only the file-only kinds take effect, the reverse of the command line.
  ASSERT_TRUE(fromFile.processFile(file.c_str()));
  EXPECT_EQ(fromFile.getValue("cmdval"), nullptr);
  EXPECT_STREQ(fromFile.getValue("fileval"), "fromfile");
  EXPECT_TRUE(fromFile.getFlag("fileflag"));
  EXPECT_FALSE(fromFile.getFlag("cmdflag"));
  std::filesystem::remove(file);
}

TEST(AnyOption, ResourceFileLines) {
  const auto file = std::filesystem::temp_directory_path() / "anyoption_lines.rc";
  {
    std::ofstream f(file);
    f << "# numsims : 1\n"
         "ifile : test.par\n"
         "numsims:250\n"     // no blanks around the delimiter: the name stays whole
         "  quiet  \n"
         "k : 7\n"
         "dsfs";             // last line without a newline is not read
  }
  AnyOption opt;
  opt.setOption("ifile", 'i');
  opt.setOption("numsims", 'n');
  opt.setOption("keep", 'k');
  opt.setFlag("quiet", 'q');
  opt.setFlag("dsfs", 'd');
  ASSERT_TRUE(opt.processFile(file.c_str()));
  // A line named by the character k sets the option registered as keep, and the blanks around
  // quiet are ignored.
  EXPECT_STREQ(opt.getValue('i'), "test.par");
  EXPECT_STREQ(opt.getValue("numsims"), "250");
  EXPECT_STREQ(opt.getValue("keep"), "7");
  EXPECT_TRUE(opt.getFlag('q'));
  EXPECT_FALSE(opt.getFlag('d'));
  std::filesystem::remove(file);

  AnyOption missing;
  // An unopenable file gives false rather than an empty set of options.
  EXPECT_FALSE(missing.processFile("/nonexistent/dir/file.rc"));
}

