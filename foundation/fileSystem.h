#pragma once

#include <cstdint>
#include <string>
#include <system_error>

// True when s is a whole base-10 integer that fits an int: an optional sign then digits, nothing
// before or after ("12", "-3", "+7"; not "", "+", " 5", "1.0", "1e3", nor a value beyond int).
bool isInteger(const std::string& s);

// Creates the directory (mode 0755) when path does not exist. True when path is a directory
// afterwards; false when creation failed or path is something else. Prints nothing: callers
// report the failure.
[[nodiscard]] bool makeDir(const char* path);

// True when path can be opened as a directory.
bool checkDirExist(const char* path);

// Cuts the regular file at path back to its first `size` bytes when it is longer; anything but a
// regular file (a device such as /dev/full) has nothing to cut and is left as it is. False, with
// ec set, when the file could not be measured or cut.
bool cutBackFile(const std::string& path, std::uintmax_t size, std::error_code& ec);
