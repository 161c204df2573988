/*
 * Keeps the three NEXUS tree files, each as an owned output stream with the name it was opened
 * under, its absolute path and its slot in stopCleanup. open truncates a file, writes its first
 * line and registers the path. noteComplete records, after each complete unit, the size a stop
 * cuts back to. appendWhole and cutBack undo a partial write by cutting the file by its path and
 * reopening it at its end. close forgets the slots, then closes the streams.
 */
#include "run/TTreeFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "foundation/fileSystem.h"
#include "run/nexusWriters.h"
#include "run/stopCleanup.h"

// Passing false keeps the destructor silent, so a caller that must learn of a write failure calls
// close itself first.
TTreeFiles::~TTreeFiles() { (void)close(false); }

const char* TTreeFiles::kindName(int k) {
  static const char* const names[kNumKinds] = {"true", "mutation", "ascertained"};
  return names[k];
}

int TTreeFiles::open(int k, const std::string& name) {
  // A file already open is not truncated again and counts as success.
  if (files_[k]) return 1;
  auto file = std::make_unique<TOutputFile>();
  // The first line is written only after a successful open; the stream test below catches a failed
  // open and a failed write alike.
  if (file->open(name, std::ios::out | std::ios::trunc)) write_NEXUS_line(*file);
  if (!*file) {
    std::cerr << "Unable to create the " << kindName(k) << " tree file \"" << name << "\"" << file->reason()
              << ". Exiting program." << std::endl;
    return 0;
  }
  files_[k] = std::move(file);
  names_[k] = name;
  std::error_code ec;
  // Taken at opening so that a later change of the current directory cannot send a cut to another
  // file; on error ec is set and the path is empty.
  paths_[k] = std::filesystem::absolute(name, ec).string();
  stopSlots_[k] = stopCleanup::keepFile(paths_[k]);
  return 1;
}

long long TTreeFiles::size(int k) const {
  if (!files_[k] || !*files_[k]) return -1;
  return static_cast<long long>(files_[k]->tellp());
}

std::string TTreeFiles::writeFailure(int k) const {
  const TOutputFile* file = files_[k].get();
  return std::string("Unable to write the ") + kindName(k) + " tree file \"" + names_[k] + "\"" +
         (file ? file->reason() : std::string());
}

int TTreeFiles::flush(int k) {
  TOutputFile* file = files_[k].get();
  if (!file) return 1;
  if (*file) file->flush();
  return *file ? 1 : 0;
}

int TTreeFiles::cutBack(int k, std::uintmax_t size) {
  TOutputFile* file = files_[k].get();
  if (!file) return 1;
  // What a good stream holds goes out first (it may be part of what stays); then nothing buffered
  // may reach the file after the cut.
  if (*file) file->flush();
  file->abandon();
  std::error_code ec;
  // Reopening with in|out|ate keeps the remaining bytes and puts the write position at the new
  // end.
  if (cutBackFile(paths_[k], size, ec) && file->open(paths_[k], std::ios::in | std::ios::out | std::ios::ate)) return 1;
  std::cerr << "Unable to cut the " << kindName(k) << " tree file \"" << names_[k]
            << "\" back to its complete data sets" << (ec ? ": " + ec.message() : file->reason()) << std::endl;
  stopCleanup::forgetFile(stopSlots_[k]);
  stopSlots_[k] = -1;
  files_[k].reset();
  return 0;
}

int TTreeFiles::appendWhole(int k, void (*write)(std::ostream&)) {
  TOutputFile* file = files_[k].get();
  if (!file) return 1;
  const long long before = size(k);
  write(*file);
  if (flush(k)) return 1;
  // before is -1 when the stream had already failed, and then nothing is cut; a failed cut prints
  // its own message and closes the file, and the result is 0 in both cases.
  if (before >= 0) (void)cutBack(k, static_cast<std::uintmax_t>(before));
  return 0;
}

void TTreeFiles::noteComplete(bool blockOpen) {
  for (int k = 0; k < kNumKinds; ++k) {
    TOutputFile* file = files_[k].get();
    // Failed streams and files without a slot are skipped, so the size last recorded for them
    // stays the one a stop cuts back to.
    if (!file || !*file || stopSlots_[k] < 0) continue;
    file->flush();
    const long long at = size(k);
    if (at >= 0) {
      stopCleanup::setComplete(stopSlots_[k], static_cast<std::uintmax_t>(at), -1, blockOpen ? "end;\n" : nullptr);
    }
  }
  stopCleanup::publish();
}

int TTreeFiles::close(bool report) {
  int ok = 1;
  for (int k = 0; k < kNumKinds; ++k) {
    stopCleanup::forgetFile(stopSlots_[k]);
    stopSlots_[k] = -1;
    paths_[k].clear();
    std::unique_ptr<TOutputFile>& file = files_[k];
    if (!file) continue;
    if (!file->close()) {
      if (report) std::cerr << writeFailure(k) << ". Exiting program." << std::endl;
      ok = 0;
    }
    file.reset();
  }
  return ok;
}
