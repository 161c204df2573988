/*
 * Checks AnyOption on argument lists built by Args. Each test makes a fresh parser, registers
 * options (mostly through registerSample), calls processCommandArgs once, then queries the result:
 * values by long name or by character, flags through findFlag, the plain arguments left over, and
 * the lists of unknown options and of value options given without a value. Every check streams the
 * input words, so a failing case names its argument list.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "run/AnyOption.h"
#include "tests/support/optionArgs.h"

namespace {

// A null value becomes nullopt and any other a string, so EXPECT_EQ can tell an unset option from
// one set to the empty string, as with --numsims=.
std::optional<std::string> valueOf(const AnyOption& opt, const char* name) {
  const char* v = opt.getValue(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// A flag as the program reads it: its value is "true".
template <class Key>
bool flag(const AnyOption& opt, Key key) {
  // getValue takes a name or a character; the Key parameter lets one helper read a flag through
  // either key.
  return AnyOption::findFlag(opt.getValue(key));
}

}  // namespace

// Eight spellings of one value are tried: long with a separate or '=' value, short with a
// separate, attached or '=' value (the single word "-t =model.tpl" included), and t closing a
// group of flags. Each must set both the long and the character key.
TEST(AnyOption, EveryFormOfAValueReachesNameAndCharacter) {
  const std::vector<std::vector<std::string>> forms = {
      {"--tplfile", "model.tpl"}, {"--tplfile=model.tpl"}, {"-t", "model.tpl"},
      {"-tmodel.tpl"},            {"-t=model.tpl"},        {"-t =model.tpl"},
      {"-dt", "model.tpl"},       {"-qdtmodel.tpl"}};
  for (const auto& form : forms) {
    Args args(form);
    AnyOption opt;
    registerSample(opt);
    opt.processCommandArgs(args.argc(), args.argv());
    // Only the first word is shown; it differs between all eight forms.
    const std::string shown = form[0];
    EXPECT_EQ(valueOf(opt, "tplfile"), "model.tpl") << shown;
    ASSERT_NE(opt.getValue('t'), nullptr) << shown;
    EXPECT_STREQ(opt.getValue('t'), "model.tpl") << shown;
    EXPECT_TRUE(opt.unknownOptions().empty()) << shown;
    // getArgc counts plain arguments only, so the value taken by -t or --tplfile must not also be
    // left over as one.
    EXPECT_EQ(opt.getArgc(), 0) << shown;
  }
}

// Each row gives an argument list, the value numsims must then have (nullopt when unset), and the
// exact list optionsWithoutValue must report.
TEST(AnyOption, ValueCases) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> numsims;
    std::vector<std::string> withoutValue;  // value options given without their value
  };
  // By these rows a word after a value option is its value unless it is another option: "-5",
  // "-.5", "-inf" and a lone "-" are values, while "--quiet" and "-q" leave n without a value.
  const std::vector<Case> cases = {
      {{"--numsims"}, std::nullopt, {"--numsims"}},  // value missing at the end
      {{"-n"}, std::nullopt, {"-n"}},
      {{"-q", "-n"}, std::nullopt, {"-n"}},
      {{"--numsims="}, "", {}},  // explicit empty value
      {{"-n", "-5"}, "-5", {}},  // an argument that begins with a number is a value
      {{"-n", "-.5"}, "-.5", {}},
      {{"-n", "-inf"}, "-inf", {}},
      {{"-n", "-"}, "-", {}},
      {{"-n", "3", "-n", "7"}, "7", {}},  // last one wins
      {{"--numsims=3", "-n4"}, "4", {}},
      {{"-n", "--quiet"}, std::nullopt, {"-n"}},  // another option follows: the value is missing
      {{"-n", "-q", "5"}, std::nullopt, {"-n"}},
      {{"-dn", "12"}, "12", {}},  // value option closing a group takes the next argument
      {{"-dn", "-d"}, std::nullopt, {"-n"}},
      {{"-nd"}, "d", {}},  // value option inside a group takes the rest
      {{"-"}, std::nullopt, {}},
      {{"--"}, std::nullopt, {}},
      {{}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    Args args(c.args);
    AnyOption opt;
    registerSample(opt);
    opt.processCommandArgs(args.argc(), args.argv());
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(valueOf(opt, "numsims"), c.numsims) << shown;
    // The long and the character key share one value, so either both are set or neither is.
    EXPECT_EQ(valueOf(opt, "numsims").has_value(), opt.getValue('n') != nullptr) << shown;
    EXPECT_EQ(opt.optionsWithoutValue(), c.withoutValue) << shown;
  }
}

// Flags d (dsfs), q (quiet) and m (msfs) are read under both keys, and unknown options are listed
// in the order met. An unknown letter inside a group is reported as its own "-x" word while the
// known letters still take effect; "--sede=5" is reported without its value.
TEST(AnyOption, FlagsInGroupsAndLongForms) {
  struct Case {
    std::vector<std::string> args;
    bool d, q, m;
    std::vector<std::string> unknown;
  };
  const std::vector<Case> cases = {
      {{"-dq"}, true, true, false, {}},
      {{"-dx"}, true, false, false, {"-x"}},
      {{"--quiet=no"}, false, true, false, {}},  // text after '=' is ignored for a flag
      {{"--msfs", "-d"}, true, false, true, {}},
      {{"--dsfs=", "--sede=5", "-Zq"}, true, true, false, {"--sede", "-Z"}},
      {{"--Quiet"}, false, false, false, {"--Quiet"}},  // names are case-sensitive
      {{"-", "--"}, false, false, false, {}},  // lone prefixes change nothing
      {{}, false, false, false, {}},
  };
  for (const auto& c : cases) {
    Args args(c.args);
    AnyOption opt;
    registerSample(opt);
    opt.processCommandArgs(args.argc(), args.argv());
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(flag(opt, 'd'), c.d) << shown;
    EXPECT_EQ(flag(opt, "dsfs"), c.d) << shown;
    EXPECT_EQ(flag(opt, 'q'), c.q) << shown;
    EXPECT_EQ(flag(opt, "msfs"), c.m) << shown;
    EXPECT_EQ(opt.unknownOptions(), c.unknown) << shown;
  }
}

// Plain words keep their order whatever options sit between them; the value "3" after -n is not
// one of them.
TEST(AnyOption, PlainArgumentsAreKeptInOrder) {
  Args args({"first", "-d", "second", "-n", "3", "third"});
  AnyOption opt;
  registerSample(opt);
  opt.processCommandArgs(args.argc(), args.argv());
  ASSERT_EQ(opt.getArgc(), 3);
  EXPECT_STREQ(opt.getArgv(0), "first");
  EXPECT_STREQ(opt.getArgv(1), "second");
  EXPECT_STREQ(opt.getArgv(2), "third");
  // getArgv returns null for any index outside 0..getArgc()-1, negative ones included.
  EXPECT_EQ(opt.getArgv(3), nullptr);
  EXPECT_EQ(opt.getArgv(-1), nullptr);
  EXPECT_STREQ(opt.getValue('n'), "3");
}

TEST(AnyOption, OnlyTheProgramNameMeansNoOptions) {
  Args none({});
  AnyOption opt;
  registerSample(opt);
  // getValue may be called before processCommandArgs and then returns null.
  EXPECT_EQ(opt.getValue('n'), nullptr);  // queries before parsing
  opt.processCommandArgs(none.argc(), none.argv());
  // hasOptions is false when the argument list holds only the program name, and true once one
  // option was given.
  EXPECT_FALSE(opt.hasOptions());
  EXPECT_FALSE(flag(opt, 'd'));

  Args some({"-d"});
  AnyOption opt2;
  registerSample(opt2);
  opt2.processCommandArgs(some.argc(), some.argv());
  EXPECT_TRUE(opt2.hasOptions());
}

TEST(AnyOption, UsageIsPrintedOnce) {
  AnyOption opt;
  opt.addUsage("Usage:");
  opt.addUsage(" -h  --help");
  opt.addUsage("");
  opt.addUsage(" -i  --ifile");  // more lines than the initial room for three
  std::ostringstream first, second;
  opt.printUsage(first);
  opt.printUsage(second);
  // The text is a leading newline, then each added line with its newline (the empty one too), then
  // a closing newline. The second call must add nothing.
  EXPECT_EQ(first.str(), "\nUsage:\n -h  --help\n\n -i  --ifile\n\n");
  EXPECT_EQ(second.str(), "");
}

TEST(AnyOption, ManyRegistrationsKeepTheirOwnValues) {
  // Beyond the initial room for ten: every option still reads its own value.
  AnyOption opt;
  std::vector<std::string> names;
  for (int k = 0; k < 40; ++k) names.push_back("opt" + std::to_string(k));
  // Characters 'A' + k for k below 40 run from 'A' to 'h', through the punctuation between 'Z' and
  // 'a', so every option has its own character.
  for (int k = 0; k < 40; ++k) opt.setOption(names[k].c_str(), static_cast<char>('A' + k));
  std::vector<std::string> words;
  for (int k = 0; k < 40; ++k) {
    // Odd k are given by long name with '=', even k by character with the value attached, so both
    // lookups are exercised well past ten entries.
    words.push_back(k % 2 ? "--" + names[k] + "=" + std::to_string(k)
                          : std::string{'-', static_cast<char>('A' + k)} + std::to_string(k));
  }
  Args args(words);
  opt.processCommandArgs(args.argc(), args.argv());
  for (int k = 0; k < 40; ++k) {
    ASSERT_NE(opt.getValue(names[k].c_str()), nullptr) << k;
    EXPECT_EQ(std::string(opt.getValue(names[k].c_str())), std::to_string(k));
    EXPECT_STREQ(opt.getValue(static_cast<char>('A' + k)), std::to_string(k).c_str());
  }
}

// After noPOSIX a single dash introduces a long name: -numsims and -quiet match, while -dq is read
// as the unknown long name dq rather than as a group of d and q.
TEST(AnyOption, WithoutPosixStyleSingleDashIsALongOption) {
  Args args({"-numsims", "8", "-quiet", "-dq"});
  AnyOption opt;
  opt.noPOSIX();
  registerSample(opt);
  opt.processCommandArgs(args.argc(), args.argv());
  EXPECT_STREQ(opt.getValue("numsims"), "8");
  EXPECT_TRUE(flag(opt, "quiet"));
  EXPECT_EQ(opt.getValue('n'), nullptr);  // characters were not registered
  EXPECT_EQ(opt.unknownOptions(), std::vector<std::string>{"-dq"});
}
