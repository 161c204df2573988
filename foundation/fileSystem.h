#pragma once

#include <string>

// True when s is a whole base-10 integer that fits an int: an optional sign then digits, nothing
// before or after ("12", "-3", "+7"; not "", "+", " 5", "1.0", "1e3", nor a value beyond int).
bool isInteger(const std::string& s);

// Creates the directory (mode 0755) when path does not exist. True when path is a directory
// afterwards; false when creation failed or path is something else. Prints nothing: callers
// report the failure.
[[nodiscard]] bool makeDir(const char* path);

// True when path can be opened as a directory.
bool checkDirExist(const char* path);
