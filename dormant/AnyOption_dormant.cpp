// The functions of the option parser that the program does not call (the program registers its
// options with setOption(name, c) and setFlag(name, c) and reads the command line with
// processCommandArgs(argc, argv)): kept for completeness, tested on their own.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "run/AnyOption.h"

namespace {

// Trims only spaces, not tabs or carriage returns. A view made entirely of spaces comes back
// empty.
std::string_view trimBlanks(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

}  // namespace

// The single bound serves as the limit for both long and one-character options.
AnyOption::AnyOption(int maxOptions) { init(maxOptions, maxOptions); }

AnyOption::AnyOption(int maxLongOptions, int maxCharOptions) { init(maxLongOptions, maxCharOptions); }

void AnyOption::setOption(const char* name) { addLong(name, KIND_OPTION, newSlot()); }

void AnyOption::setOption(char c) { addChar(c, KIND_OPTION, newSlot()); }

void AnyOption::setFlag(const char* name) { addLong(name, KIND_FLAG, newSlot()); }

void AnyOption::setFlag(char c) { addChar(c, KIND_FLAG, newSlot()); }

void AnyOption::setCommandOption(const char* name) { addLong(name, KIND_COMMAND_OPTION, newSlot()); }

void AnyOption::setCommandOption(char c) { addChar(c, KIND_COMMAND_OPTION, newSlot()); }

void AnyOption::setCommandOption(const char* name, char c) { registerBoth(name, c, KIND_COMMAND_OPTION); }

void AnyOption::setCommandFlag(const char* name) { addLong(name, KIND_COMMAND_FLAG, newSlot()); }

void AnyOption::setCommandFlag(char c) { addChar(c, KIND_COMMAND_FLAG, newSlot()); }

void AnyOption::setCommandFlag(const char* name, char c) { registerBoth(name, c, KIND_COMMAND_FLAG); }

void AnyOption::setFileOption(const char* name) { addLong(name, KIND_FILE_OPTION, newSlot()); }

void AnyOption::setFileOption(char c) { addChar(c, KIND_FILE_OPTION, newSlot()); }

void AnyOption::setFileOption(const char* name, char c) { registerBoth(name, c, KIND_FILE_OPTION); }

void AnyOption::setFileFlag(const char* name) { addLong(name, KIND_FILE_FLAG, newSlot()); }

void AnyOption::setFileFlag(char c) { addChar(c, KIND_FILE_FLAG, newSlot()); }

void AnyOption::setFileFlag(const char* name, char c) { registerBoth(name, c, KIND_FILE_FLAG); }

void AnyOption::setCommandLongPrefix(const char* prefix) {
  // Keeps at most the first two characters of the prefix, so "---" becomes "--".
  longPrefix_ = std::string(prefix).substr(0, 2);
}

bool AnyOption::getFlag(const char* name) const { return findFlag(getValue(name)); }

bool AnyOption::getFlag(char c) const { return findFlag(getValue(c)); }

void AnyOption::processCommandArgs(int argc, char** argv, int maxArgs) {
  // The limit is stored first, so the overload without it reads it during the parse.
  maxArgs_ = maxArgs;
  processCommandArgs(argc, argv);
}

void AnyOption::processCommandArgs(int maxArgs) {
  maxArgs_ = maxArgs;
  processCommandArgs();
}

void AnyOption::useFiileName(const char* fileName) {
  fileName_ = fileName;
  fileNameGiven_ = true;
}

bool AnyOption::processFile(const char* fileName) {
  // Records the name first, because processFile() without arguments returns false until a name has
  // been given.
  useFiileName(fileName);
  return processFile();
}

// Returns false only when no name was given, the file cannot be opened or the read fails. Unknown
// lines still give true. The file is read in binary mode, so a carriage return before each newline
// stays part of its line.
bool AnyOption::processFile() {
  if (!fileNameGiven_) return false;
  std::ifstream in(fileName_, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return false;
  const std::string text = content.str();
  // A last line without its newline is not processed.
  std::size_t start = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    const std::string_view line(text.data() + start, nl - start);
    // Empty lines and lines whose very first character is the comment character are skipped. A
    // comment character after leading blanks does not count.
    if (!line.empty() && line[0] != commentChar_) processLine(line);
    start = nl + 1;
  }
  return true;
}

void AnyOption::processOptions() {
  // The command line is processed before the file. A file that cannot be read is only reported;
  // the call has no result.
  if (CommandSet()) processCommandArgs();
  if (FileSet() && !processFile()) std::cerr << "Unable to read the option file \"" << fileName_ << "\"" << std::endl;
}

// A one-character name is looked up among the character options, and any other name, including an
// empty one, among the long ones. The result is -1 in two cases: when nothing is found, since kind
// stays KIND_FREE, or when the kind does not fit a pair or a flag as asked.
int AnyOption::fileSlot(std::string_view name, bool wantValue) const {
  int kind = KIND_FREE;
  int slot = -1;
  if (name.size() == 1) {
    if (const CharEntry* e = findChar(name[0], false)) kind = e->kind, slot = e->slot;
  } else if (const LongEntry* e = findLong(name, false)) {
    kind = e->kind, slot = e->slot;
  }
  const bool fits = wantValue ? isValueKind(kind, false) : isFlagKind(kind, false);
  return fits ? slot : -1;
}

void AnyOption::processLine(std::string_view line) {
  // "name : value" when the delimiter has a name before it and a value after it, else a flag name.
  const auto delim = line.find(delimiterChar_);
  // Needs a name before the delimiter and at least two characters after it. "a:b" fails this test
  // and is taken whole as a flag name. "a : b" gives the name "a" and the value "b".
  const bool isPair = line.size() >= 3 && delim != std::string_view::npos && delim > 0 && delim + 2 < line.size();
  const std::string_view name = trimBlanks(isPair ? line.substr(0, delim) : line);
  const int slot = fileSlot(name, isPair);
  if (slot >= 0) {
    // A flag line stores the text "true" in its slot.
    setValue(slot, isPair ? trimBlanks(line.substr(delim + 1)) : std::string_view("true"));
  } else if (verbose_) {
    std::cout << "Unknown option in resourcefile : " << name << std::endl;
  }
}
