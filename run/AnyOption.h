#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Command-line option parser. Options are registered under a long name, a one-character name or
// both; a long name and a character registered together share one value slot, so both forms read
// the same value. Accepts "--name value", "--name=value", "-d", "-dm" (a group of flags),
// "-t value", "-tvalue" and "-t=value". Options that match no registration are ignored, and kept
// in unknownOptions() so the caller can report them, as are value options without their value
// (optionsWithoutValue()). Also holds the usage text.
//
// Storage grows as needed; an allocation failure surfaces as std::bad_alloc for main to report.
class AnyOption {
 public:
  // Where an option may be given. Values are the kinds a registration stores.
  enum Kind {
    KIND_FREE = 0,
    KIND_OPTION = 1,          // value, command line and resource file
    KIND_COMMAND_OPTION = 2,  // value, command line only
    KIND_FILE_OPTION = 3,     // value, resource file only
    KIND_FLAG = 4,            // flag, command line and resource file
    KIND_COMMAND_FLAG = 5,    // flag, command line only
    KIND_FILE_FLAG = 6        // flag, resource file only
  };
  // A kind that takes a value / that is a flag where it is given: on the command line
  // (commandLine), else in the resource file.
  static bool isValueKind(int kind, bool commandLine) {
    return kind == KIND_OPTION || (commandLine ? kind == KIND_COMMAND_OPTION : kind == KIND_FILE_OPTION);
  }
  static bool isFlagKind(int kind, bool commandLine) {
    return kind == KIND_FLAG || (commandLine ? kind == KIND_COMMAND_FLAG : kind == KIND_FILE_FLAG);
  }

  AnyOption();
  explicit AnyOption(int maxOptions);
  AnyOption(int maxLongOptions, int maxCharOptions);
  // Forget every registration, value and argument, and restore the default settings.
  void init();
  void init(int maxLongOptions, int maxCharOptions);

  // Registration: each call hands out one new value slot.
  void setOption(const char* name, char c);
  void setFlag(const char* name, char c);

  // Appends one line to the usage text.
  void addUsage(const char* line);

  // Parses argc/argv (argv is not copied and must outlive the queries).
  void processCommandArgs(int argc, char** argv);
  // Stores argc/argv without parsing.
  void useCommandArgs(int argc, char** argv);

  // Value of the first entry with that name or character; null when not given or not registered.
  const char* getValue(const char* name) const;
  const char* getValue(char c) const;
  // True when a flag's value is exactly "true".
  static bool findFlag(const char* value);
  // How many times the option was set (under its character or its long name, which share one
  // value): a value given again replaces the one before. 0 when not given or not registered.
  int timesGiven(char c) const;
  // True when the command line had more than the program name.
  bool hasOptions() const { return hasOptions_; }

  // Writes the usage text the first time it is called; later calls write nothing.
  void printUsage();
  void printUsage(std::ostream& os);
  // printUsage() when automatic usage is switched on.
  void printAutoUsage();

  // Plain (non-option) arguments, in order.
  int getArgc() const { return static_cast<int>(plainArgs_.size()); }
  // Null when i is out of range.
  const char* getArgv(int i) const;

  // Options on the command line that match no registration, as written (prefix and name).
  const std::vector<std::string>& unknownOptions() const { return unknownOptions_; }
  // Value options given without a value, as written (prefix and name): the last argument, or one
  // followed by another option ("-s -T"). An argument that begins with a number ("-5") is a value.
  const std::vector<std::string>& optionsWithoutValue() const { return optionsWithoutValue_; }

  // ---- No caller in the program (dormant/AnyOption_dormant.cpp) ----
  // The live path: options and flags registered under both a name and a character, the command
  // line parsed once, flags read with findFlag(getValue(...)); no resource file.
  void setOption(const char* name);
  void setOption(char c);
  void setFlag(const char* name);
  void setFlag(char c);
  void setCommandOption(const char* name);
  void setCommandOption(char c);
  void setCommandOption(const char* name, char c);
  void setCommandFlag(const char* name);
  void setCommandFlag(char c);
  void setCommandFlag(const char* name, char c);
  void setFileOption(const char* name);
  void setFileOption(char c);
  void setFileOption(const char* name, char c);
  void setFileFlag(const char* name);
  void setFileFlag(char c);
  void setFileFlag(const char* name, char c);
  // As processCommandArgs(argc, argv); at most maxArgs plain arguments are recorded (0: no
  // limit).
  void processCommandArgs(int argc, char** argv, int maxArgs);
  // Parses the arguments stored by useCommandArgs.
  void processCommandArgs(int maxArgs);
  void processCommandArgs();
  // Resource file of "name : value" lines and flag-name lines ('#' starts a comment line).
  void useFiileName(const char* fileName);
  // Returns false when the file cannot be read.
  [[nodiscard]] bool processFile();
  [[nodiscard]] bool processFile(const char* fileName);
  // Parses the stored command line, then the stored resource file.
  void processOptions();
  // findFlag of the value.
  bool getFlag(const char* name) const;
  bool getFlag(char c) const;
  void setCommandPrefixChar(char prefix) { optionPrefix_ = prefix; }
  // Keeps at most two characters.
  void setCommandLongPrefix(const char* prefix);
  void setFileCommentChar(char comment) { commentChar_ = comment; }
  void setFileDelimiterChar(char delimiter) { delimiterChar_ = delimiter; }
  // Without POSIX style, "-name" is a long option and characters cannot be registered.
  void noPOSIX() { posixStyle_ = false; }
  void POSIX() { posixStyle_ = true; }
  // Reports ignored options and arguments on standard output.
  void setVerbose() { verbose_ = true; }
  // Prints the usage when an option is ignored.
  void autoUsagePrint(bool on) { autoUsage_ = on; }
  bool CommandSet() const { return commandArgsGiven_; }
  bool FileSet() const { return fileNameGiven_; }
  // The value store cannot fail to exist; kept for callers that ask.
  bool valueStoreOK() const { return true; }

 private:
  struct LongEntry {
    std::string name;
    int kind;
    int slot;
  };
  struct CharEntry {
    char c;
    int kind;
    int slot;
  };

  int newSlot();
  void addLong(const char* name, int kind, int slot);
  void addChar(char c, int kind, int slot);
  void registerBoth(const char* name, char c, int kind);

  // True for an argument that is an option rather than a value: the prefix, then text that is
  // not a number ("-T", "--tree"; not "-5", "-.5", "-inf").
  bool isOptionLike(const char* arg) const;
  const LongEntry* findLong(std::string_view name, bool commandLine) const;
  const CharEntry* findChar(char c, bool commandLine) const;
  // Both return the slot of a value option whose value is the next argument, else -1.
  int parseLong(std::string_view text, std::string_view prefix);
  int parsePOSIX(std::string_view group);

  void setValue(int slot, std::string_view value);
  // Slot of a resource-file value option (wantValue) or flag with that name, else -1.
  int fileSlot(std::string_view name, bool wantValue) const;
  void processLine(std::string_view line);

  void printVerbose(std::string_view text) const;
  void printVerbose(char c) const;
  void printVerbose() const;

  int argc_ = 0;
  char** argv_ = nullptr;  // not owned: the caller's arguments
  std::string fileName_;
  std::string programName_;
  std::vector<int> plainArgs_;  // indices into argv_
  int maxArgs_ = 0;             // 0: as many as there are arguments

  std::vector<LongEntry> longs_;
  std::vector<CharEntry> chars_;
  std::vector<std::optional<std::string>> values_;  // one per slot, empty until set
  std::vector<int> timesSet_;                       // one per slot: how often it was set
  std::vector<std::string> usage_;
  std::vector<std::string> unknownOptions_;
  std::vector<std::string> optionsWithoutValue_;
  std::string pendingName_;  // the value option parseLong or parsePOSIX returned the slot of

  bool commandArgsGiven_ = false;
  bool fileNameGiven_ = false;
  bool posixStyle_ = true;
  bool verbose_ = false;
  char optionPrefix_ = '-';
  std::string longPrefix_ = "--";
  char equalChar_ = '=';
  char commentChar_ = '#';
  char delimiterChar_ = ':';
  bool usageNotPrinted_ = true;
  bool hasOptions_ = false;
  bool autoUsage_ = false;
};
