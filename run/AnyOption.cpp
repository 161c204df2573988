/*
 * Parses the command line against registrations held in longs_ and chars_, each pointing at a slot
 * shared by values_ and timesSet_, so a long name and a character registered together read and
 * count one value. processCommandArgs walks argv once: arguments with the long prefix go to
 * parseLong, other prefixed ones to parsePOSIX (or to parseLong without POSIX style), and the rest
 * are kept as indices into argv. A value option whose value is not in its own argument takes the
 * next argument unless isOptionLike says that is an option. Options must be registered before
 * parsing, and lookups take the first matching entry.
 */
#include "run/AnyOption.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "foundation/inputWords.h"

AnyOption::AnyOption() { init(); }

void AnyOption::init() { init(10, 10); }

// The reserve sizes only preallocate; registration still grows the vectors past them.
void AnyOption::init(int maxLongOptions, int maxCharOptions) {
  argc_ = 0;
  argv_ = nullptr;
  fileName_.clear();
  programName_.clear();
  plainArgs_.clear();
  maxArgs_ = 0;
  longs_.clear();
  chars_.clear();
  values_.clear();
  timesSet_.clear();
  usage_.clear();
  unknownOptions_.clear();
  optionsWithoutValue_.clear();
  pendingName_.clear();
  longs_.reserve(maxLongOptions > 0 ? maxLongOptions : 0);
  chars_.reserve(maxCharOptions > 0 ? maxCharOptions : 0);
  usage_.reserve(3);
  commandArgsGiven_ = false;
  fileNameGiven_ = false;
  posixStyle_ = true;
  verbose_ = false;
  optionPrefix_ = '-';
  longPrefix_ = "--";
  equalChar_ = '=';
  commentChar_ = '#';
  delimiterChar_ = ':';
  usageNotPrinted_ = true;
  hasOptions_ = false;
  autoUsage_ = false;
}

// ---- registration ----

int AnyOption::newSlot() {
  // values_ and timesSet_ grow together so a slot index is valid in both: after three
  // registrations the next slot is 3.
  values_.emplace_back();
  timesSet_.push_back(0);
  return static_cast<int>(values_.size()) - 1;
}

void AnyOption::addLong(const char* name, int kind, int slot) {
  longs_.push_back({name, kind, slot});
}

// Without POSIX style the character is dropped, but registerBoth has already added the long entry,
// so the slot stays reachable by name.
void AnyOption::addChar(char c, int kind, int slot) {
  if (!posixStyle_) {
    if (verbose_) {
      std::cout << "Ignoring the option character \"" << c << "\" ( POSIX options are turned off )"
                << std::endl;
    }
    return;
  }
  chars_.push_back({c, kind, slot});
}

void AnyOption::registerBoth(const char* name, char c, int kind) {
  const int slot = newSlot();
  addLong(name, kind, slot);
  addChar(c, kind, slot);
}

void AnyOption::setOption(const char* name, char c) { registerBoth(name, c, KIND_OPTION); }
void AnyOption::setFlag(const char* name, char c) { registerBoth(name, c, KIND_FLAG); }

void AnyOption::addUsage(const char* line) { usage_.emplace_back(line); }

// Parsing stores "true" for a flag; an unset flag gives null and reads as false, as does any other
// text.
bool AnyOption::findFlag(const char* value) { return value != nullptr && std::string_view(value) == "true"; }

// ---- queries ----

const char* AnyOption::getValue(const char* name) const {
  for (const auto& e : longs_) {
    // A registered option that was never set holds an empty optional and yields null; the pointer
    // is into the stored string and changes when the slot is set again.
    if (e.name == name) return values_[e.slot] ? values_[e.slot]->c_str() : nullptr;
  }
  return nullptr;
}

const char* AnyOption::getValue(char c) const {
  for (const auto& e : chars_) {
    if (e.c == c) return values_[e.slot] ? values_[e.slot]->c_str() : nullptr;
  }
  return nullptr;
}

int AnyOption::timesGiven(char c) const {
  for (const auto& e : chars_) {
    if (e.c == c) return timesSet_[e.slot];
  }
  return 0;
}

const char* AnyOption::getArgv(int i) const {
  if (i < 0 || i >= getArgc()) return nullptr;
  // plainArgs_ holds argv indices, so the text returned is the caller's argument itself.
  return argv_[plainArgs_[i]];
}

void AnyOption::printUsage() { printUsage(std::cout); }

void AnyOption::printUsage(std::ostream& os) {
  // The switch is cleared before writing, so only the first call of either overload prints.
  if (!usageNotPrinted_) return;
  usageNotPrinted_ = false;
  os << '\n';
  for (const auto& line : usage_) os << line << '\n';
  os << '\n';
  os.flush();
}

void AnyOption::printAutoUsage() {
  if (autoUsage_) printUsage();
}

// ---- command line ----

void AnyOption::useCommandArgs(int argc, char** argv) {
  argc_ = argc;
  argv_ = argv;
  // hasOptions_ counts any argument after the program name, plain ones included.
  programName_ = (argc > 0 && argv[0] != nullptr) ? argv[0] : "";
  commandArgsGiven_ = true;
  hasOptions_ = argc > 1;
}

void AnyOption::processCommandArgs(int argc, char** argv) {
  useCommandArgs(argc, argv);
  processCommandArgs();
}

void AnyOption::processCommandArgs() {
  if (!commandArgsGiven_) return;
  // A limit of argc_ cannot be reached, since argv holds fewer plain arguments than that, so 0
  // acts as no limit.
  if (maxArgs_ == 0) maxArgs_ = argc_;
  plainArgs_.clear();
  if (argc_ < 2) return;

  for (int i = 1; i < argc_; ++i) {
    const std::string_view arg = argv_[i];
    int pendingSlot = -1;
    if (!longPrefix_.empty() && arg.starts_with(longPrefix_)) {
      pendingSlot = parseLong(arg.substr(longPrefix_.size()), longPrefix_);
    } else if (!arg.empty() && arg[0] == optionPrefix_) {
      if (posixStyle_) {
        pendingSlot = parsePOSIX(arg.substr(1));
      } else {
        pendingSlot = parseLong(arg.substr(1), arg.substr(0, 1));
      }
    } else {
      if (static_cast<int>(plainArgs_.size()) < maxArgs_) {
        plainArgs_.push_back(i);
      } else {
        printVerbose("Ignoring extra argument: ");
        printVerbose(arg);
        printVerbose();
      }
      printVerbose("Unknown command argument option : ");
      printVerbose(arg);
      printVerbose();
    }
    // A value option without its value in the same argument takes the next one, unless there is
    // none or it is another option.
    if (pendingSlot >= 0) {
      // The pre-increment consumes the value so the loop does not read it again as a plain
      // argument: "-t 5" sets t to "5".
      if (i + 1 < argc_ && !isOptionLike(argv_[i + 1])) {
        setValue(pendingSlot, argv_[++i]);
      } else {
        optionsWithoutValue_.push_back(pendingName_);
      }
    }
  }
}

bool AnyOption::isOptionLike(const char* arg) const {
  // "-T" makes strtod stop at once, leaving end on '-', so it is an option; "-inf" is parsed
  // whole, end reaches '\0', and it counts as a value.
  if (arg[0] != optionPrefix_ || arg[1] == '\0' || beginsWithNumber(arg)) return false;
  // "-inf" and "-nan" are numbers too: values of an option that takes numbers.
  char* end = nullptr;
  std::strtod(arg, &end);
  return *end != '\0';
}

const AnyOption::LongEntry* AnyOption::findLong(std::string_view name, bool commandLine) const {
  for (const auto& e : longs_) {
    if (e.name == name && (isValueKind(e.kind, commandLine) || isFlagKind(e.kind, commandLine))) return &e;
  }
  return nullptr;
}

const AnyOption::CharEntry* AnyOption::findChar(char c, bool commandLine) const {
  for (const auto& e : chars_) {
    if (e.c == c && (isValueKind(e.kind, commandLine) || isFlagKind(e.kind, commandLine))) return &e;
  }
  return nullptr;
}

int AnyOption::parseLong(std::string_view text, std::string_view prefix) {
  const auto eq = text.find(equalChar_);
  // An '=' at position 0 is not a separator: "--=x" looks up the name "=x". "--tree=5" gives name
  // "tree" and value "5".
  const bool hasInlineValue = eq != std::string_view::npos && eq != 0;
  const std::string_view name = hasInlineValue ? text.substr(0, eq) : text;
  const LongEntry* e = findLong(name, true);
  if (e == nullptr) {
    printVerbose("Unknown command argument option : ");
    printVerbose(text);
    printVerbose();
    printAutoUsage();
    // A bare long prefix ("--") has an empty name and is not listed as unknown.
    if (!name.empty()) unknownOptions_.push_back(std::string(prefix) + std::string(name));
    return -1;
  }
  // A flag ignores any inline value: "--flag=x" still stores "true".
  if (isFlagKind(e->kind, true)) {
    setValue(e->slot, "true");
    return -1;
  }
  if (hasInlineValue) {
    setValue(e->slot, text.substr(eq + 1));
    return -1;
  }
  // The name as written is kept so a value that never comes can be reported in
  // optionsWithoutValue_.
  pendingName_ = std::string(prefix) + std::string(name);
  return e->slot;
}

int AnyOption::parsePOSIX(std::string_view group) {
  // Flags in a group are set and scanning goes on; the first value option ends the group, so
  // "-dt=5" sets d to "true" and t to "5", skipping the spaces and '=' before the value.
  for (std::size_t k = 0; k < group.size(); ++k) {
    const char c = group[k];
    const CharEntry* e = findChar(c, true);
    if (e != nullptr && isValueKind(e->kind, true)) {
      if (k + 1 == group.size()) {
        pendingName_ = std::string{optionPrefix_, c};
        return e->slot;
      }
      std::string_view rest = group.substr(k + 1);
      const auto start = rest.find_first_not_of(std::string{' ', equalChar_});
      setValue(e->slot, start == std::string_view::npos ? std::string_view{} : rest.substr(start));
      return -1;
    }
    if (e != nullptr) {
      setValue(e->slot, "true");
      continue;
    }
    printVerbose("Unknown command argument option : ");
    printVerbose(c);
    printVerbose();
    printAutoUsage();
    unknownOptions_.push_back(std::string{optionPrefix_, c});
  }
  printVerbose("Unknown command argument option : ");
  printVerbose(group);
  printVerbose();
  return -1;
}

void AnyOption::setValue(int slot, std::string_view value) {
  // A later value replaces the earlier one while the count keeps rising: "-s 1 -s 2" leaves "2"
  // with a count of 2.
  values_[slot] = std::string(value);
  ++timesSet_[slot];
}

// ---- resource file ----

// ---- verbose reports ----

void AnyOption::printVerbose(std::string_view text) const {
  // Reports appear on standard output only after setVerbose.
  if (verbose_) std::cout << text;
}

void AnyOption::printVerbose(char c) const {
  if (verbose_) std::cout << c;
}

void AnyOption::printVerbose() const {
  if (verbose_) std::cout << std::endl;
}
