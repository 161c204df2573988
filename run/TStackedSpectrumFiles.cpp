#include "run/TStackedSpectrumFiles.h"

#include "engine/TSimSwitches.h"
#include "foundation/messageText.h"
#include "run/stopCleanup.h"
#include "stats/AFS.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The number a count line starts with when it is one ("N observations..."), else -1.
long countOfLine(const std::string& line) {
  std::size_t k = 0;
  while (k < line.size() && line[k] == ' ') ++k;
  const std::size_t digits = k;
  long value = 0;
  while (k < line.size() && line[k] >= '0' && line[k] <= '9') value = value * 10 + (line[k++] - '0');
  if (k == digits || line.compare(k, 12, " observation") != 0) return -1;
  return value;
}

// Rewrites the count of the count line of `path` (its first line) to `count`, through a copy
// renamed over it. 1, or 0 after a message.
int rewriteCountLine(const std::string& path, long count) {
  std::ifstream in(path, std::ios::binary);
  std::string first;
  if (!in || !std::getline(in, first)) return 1;  // empty: nothing to say
  if (countOfLine(first) < 0) return 1;          // a layout without count line (dadi)
  const std::size_t start = first.find_first_not_of(' ');
  const std::size_t end = first.find_first_not_of("0123456789", start);
  const std::string temporary = path + ".count";
  {
    errno = 0;  // the reason is the open's or the write's
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << first.substr(0, start) << count << first.substr(end) << "\n" << in.rdbuf();
    out.close();
    if (!out) {
      const int error = errno;
      std::remove(temporary.c_str());
      // No room for the copy (a full disk): the count goes in place, right-aligned in the width of
      // the old one (it counts fewer observations, so it never needs more digits).
      const std::string digits = std::to_string(count);
      if (digits.size() <= end - start) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(start));
        file << std::string(end - start - digits.size(), ' ') << digits;
        file.close();
        if (file) return 1;
      }
      std::cerr << "Unable to rewrite the count line of the spectrum file \"" << path << "\"" << reasonText(error)
                << std::endl;
      return 0;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::cerr << "Unable to rewrite the count line of the spectrum file \"" << path << "\": " << std::strerror(errno)
              << std::endl;
    std::remove(temporary.c_str());
    return 0;
  }
  return 1;
}

}  // namespace

TStackedSpectrumFiles::TStackedSpectrumFiles() {
  written.onAdd = [this](const std::string& path) { watch(path); };
}

TStackedSpectrumFiles::~TStackedSpectrumFiles() {
  for (const File& f : files_) stopCleanup::forgetFile(f.stopSlot);
  forgetStarted();
}

void TStackedSpectrumFiles::watch(const std::string& path) {
  std::error_code ec;
  std::string absolute = fs::absolute(path, ec).lexically_normal().string();
  // A file of a complete unit is cut back to it already.
  if (ec || index_.count(absolute) != 0 || started_.count(absolute) != 0) return;
  const int slot = stopCleanup::keepFile(absolute);
  stopCleanup::setComplete(slot, 0, 0, nullptr);  // nothing complete: removed
  stopCleanup::publish();
  started_.emplace(std::move(absolute), slot);
}

void TStackedSpectrumFiles::forgetStarted() {
  for (const auto& [path, slot] : started_) stopCleanup::forgetFile(slot);
  started_.clear();
}

TStackedSpectrumFiles::Layout TStackedSpectrumFiles::layoutOf(const std::vector<int>& sampleSizes,
                                                               const TSimSwitches& sw) {
  return Layout{sampleSizes, AFS::ascertainmentSuffix(sw.SNPascertainment, sw.ascertainedSize)};
}

int TStackedSpectrumFiles::commit(long observations, const Layout& layout) {
  // Every size first: a unit whose files cannot all be measured is not counted, and every file
  // keeps the size of its last complete unit.
  std::vector<std::pair<std::string, std::uintmax_t>> sizes;
  for (const std::string& path : written) {
    std::error_code ec;
    std::string absolute = fs::absolute(path, ec).lexically_normal().string();
    const std::uintmax_t size = ec ? 0 : fs::file_size(absolute, ec);
    if (ec) {
      std::cerr << "Unable to read the size of the spectrum file \"" << path << "\": " << ec.message() << std::endl;
      return 0;
    }
    sizes.emplace_back(std::move(absolute), size);
  }
  if (files_.empty()) layout_ = layout;
  held_ += observations;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    const auto& [absolute, size] = sizes[k];
    const auto [entry, added] = index_.try_emplace(absolute, files_.size());
    if (added) {
      // The slot that watched the file since it was made, else one of its own.
      const auto started = started_.find(absolute);
      const int slot = started != started_.end() ? started->second : stopCleanup::keepFile(absolute);
      if (started != started_.end()) started_.erase(started);
      files_.push_back(File{written[k], absolute, 0, slot});
    }
    File& f = files_[entry->second];
    f.size = size;
    stopCleanup::setComplete(f.stopSlot, f.size, held_, nullptr);
  }
  stopCleanup::publish();
  written.clear();
  return 1;
}

std::string TStackedSpectrumFiles::layoutMismatch(const Layout& layout) const {
  if (files_.empty() || layout == layout_) return std::string();
  // The per-deme file of deme d when there is one, else the first file.
  auto fileOfDeme = [this](std::size_t d) {
    for (const File& f : files_) {
      if (f.path.find("pop" + std::to_string(d) + ".") != std::string::npos ||
          f.path.find("pop" + std::to_string(d) + "-") != std::string::npos) {
        return f.path;
      }
    }
    return files_.front().path;
  };
  const std::vector<int>& sizes = layout.sampleSizes;
  const std::size_t demes = std::max(sizes.size(), layout_.sampleSizes.size());
  for (std::size_t d = 0; d < demes; ++d) {
    const int held = d < layout_.sampleSizes.size() ? layout_.sampleSizes[d] : 0;
    const int model = d < sizes.size() ? sizes[d] : 0;
    if (held == model) continue;
    return "the spectrum file \"" + fileOfDeme(d) + "\" holds spectra of " + std::to_string(held) +
           " gene copies of deme " + std::to_string(d) + " where the model samples " + std::to_string(model);
  }
  // The same samples, another ascertainment (the suffix of the file names).
  auto ascertainment = [](const std::string& suffix) {
    return suffix.empty() ? std::string("not ascertained") : "ascertained (\"" + suffix + "\" in the file names)";
  };
  return "the spectrum file \"" + fileOfDeme(0) + "\" holds spectra of SNPs " + ascertainment(layout_.suffix) +
         " where the run's SNPs are " + ascertainment(layout.suffix);
}

TStackedSpectrumFiles& TStackedSpectrumFiles::filesForRun(int run, const std::string& base, const Layout& layout,
                                                         long observations) {
  if (layoutMismatch(layout).empty()) return *this;
  if (!own_ || own_->run_ != run) {
    own_ = std::make_unique<TStackedSpectrumFiles>();
    own_->run_ = run;
    own_->announced = observations;
    own_->stem = base + "_" + std::to_string(run + 1);
  }
  return *own_;
}

int TStackedSpectrumFiles::windDown() {
  int ok = own_ ? own_->windDown() : 1;
  if (woundDown_ || (held_ == announced && written.empty())) return ok;
  woundDown_ = true;
  // Files of the unit that did not complete, which no complete unit wrote: nothing of theirs stays.
  for (const std::string& path : written) {
    std::error_code ec;
    const std::string absolute = fs::absolute(path, ec).lexically_normal().string();
    if (index_.count(absolute) == 0) std::remove(absolute.c_str());
  }
  written.clear();
  forgetStarted();
  for (File& f : files_) {
    std::error_code ec;
    if (held_ == 0) {
      std::remove(f.absolute.c_str());
    } else if (fs::resize_file(f.absolute, f.size, ec); ec) {
      std::cerr << "Unable to cut the spectrum file \"" << f.path << "\" back to its complete observations: "
                << ec.message() << std::endl;
      ok = 0;
    } else if (!rewriteCountLine(f.absolute, held_)) {
      ok = 0;
    }
    // The file is final, or removed: a stop that cannot wait leaves it alone.
    stopCleanup::forgetFile(f.stopSlot);
    f.stopSlot = -1;
  }
  return ok;
}
