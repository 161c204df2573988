/*
 * Small filesystem helpers on POSIX calls and std::filesystem: an integer-text check, directory
 * creation and lookup, and cutting a regular file back to a size, each reporting failure only
 * through its return value.
 */
#include "foundation/fileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>

bool isInteger(const std::string& s) {
  if (s.empty()) return false;
  char first = s[0];
  if (first != '+' && first != '-' && (first < '0' || first > '9')) return false;
  const char* begin = s.c_str();
  char* end = nullptr;
  // errno is cleared first because strtol sets it only on overflow, and a stale ERANGE would
  // reject a valid number.
  errno = 0;
  long value = std::strtol(begin, &end, 10);
  if (end == begin || end != begin + s.size()) return false;
  // A value that does not fit an int would later convert to garbage.
  return errno != ERANGE && value >= INT_MIN && value <= INT_MAX;
}

bool makeDir(const char* path) {
  if (!path || !*path) return false;
  struct stat status;
  if (stat(path, &status) != 0) {
    // EEXIST covers the path appearing between stat and mkdir; the second stat then decides
    // whether it is a directory.
    if (mkdir(path, 0755) != 0 && errno != EEXIST) return false;
    if (stat(path, &status) != 0) return false;
  }
  return S_ISDIR(status.st_mode);
}

bool checkDirExist(const char* path) {
  if (!path) return false;
  DIR* dir = opendir(path);
  if (!dir) return false;
  closedir(dir);
  return true;
}

bool cutBackFile(const std::string& path, std::uintmax_t size, std::error_code& ec) {
  ec.clear();
  if (!std::filesystem::is_regular_file(path, ec)) return !ec;
  const std::uintmax_t now = std::filesystem::file_size(path, ec);
  if (!ec && now > size) std::filesystem::resize_file(path, size, ec);
  return !ec;
}
