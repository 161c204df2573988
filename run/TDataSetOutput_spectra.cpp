// The observed site frequency spectra of a simulated data set and of its bootstrap replicates,
// with their likelihoods under the data set's own spectrum.

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "run/TDataSetOutput.h"

#include "engine/TDemeCollection.h"
#include "foundation/console.h"
#include "foundation/fileSystem.h"
#include "run/TSimSettings.h"
#include "run/TStackedSpectrumFiles.h"
#include "run/stopCleanup.h"
#include "stats/AFS.h"
#include "stats/multiSFS.h"

namespace {

const char* typeName(int type) {
  switch (type) {
    case MICROSAT: return "MICROSAT";
    case RFLP: return "RFLP";
    case DNA: return "DNA";
    case SNP: return "SNP";
    case STANDARD: return "STANDARD";
    default: return "FREQ";
  }
}

}  // namespace

bool TDataSetOutput::spectraPossible(const TSimSwitches& sw, DataType type) {
  if (!sw.compMAF && !sw.compDAF) return false;
  if (type == SNP || (type == DNA && sw.outputDnaAsSnp)) return true;
  if (type == DNA) {
    std::cerr << "Unable to compute SFS without -s option" << std::endl;
  } else {
    std::cerr << "Unable to compute SFS of " << typeName(type) << " data: spectra need DNA data (with -s) or SNP "
              << "data in every block" << std::endl;
  }
  return false;
}

namespace {

// With -j every replicate writes its spectra in a directory of its own, made the current one
// meanwhile. The directory saved at entry is the current one again after leave(), and after the
// destructor on every other path.
class ReplicateDirectory {
 public:
  ReplicateDirectory() = default;
  ReplicateDirectory(const ReplicateDirectory&) = delete;
  ReplicateDirectory& operator=(const ReplicateDirectory&) = delete;
  ~ReplicateDirectory() { (void)leave(); }

  // 1, or 0 after a message.
  int enter(const std::string& dir) {
    std::error_code ec;
    saved_ = std::filesystem::current_path(ec);
    if (ec) {
      std::cerr << "Unable to read the current directory: " << ec.message() << std::endl;
      return 0;
    }
    if (!makeDir(dir.c_str())) {
      std::cerr << "Unable to create the directory \"" << dir << "\" for the spectra of a replicate" << std::endl;
      return 0;
    }
    std::filesystem::current_path(dir, ec);
    if (ec) {
      std::cerr << "Unable to enter the directory \"" << dir << "\": " << ec.message() << std::endl;
      return 0;
    }
    entered_ = true;
    return 1;
  }
  // 1, or 0 after a message.
  int leave() {
    if (!entered_) return 1;
    entered_ = false;
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
    if (ec) {
      std::cerr << "Unable to return to the directory \"" << saved_.string() << "\": " << ec.message() << std::endl;
      return 0;
    }
    return 1;
  }

 private:
  std::filesystem::path saved_;
  bool entered_ = false;
};

// Where and how the files of one replicate are written.
struct SpectrumFiles {
  const char* dir;
  const char* name;
  int header;
  int numObs;
  int oneObs;
  bool append;
  bool dadi;
  TFileList* written;  // null, or where the paths of the files opened go
};

// The files of one kind (minor or derived allele) of the collection's observed spectra, with the
// site-count file when siteCounts. 1, or 0 after a message.
int writeSpectrumFiles(const TSimSwitches& sw, const TDataSetSpectra& c, bool isMAF, const SpectrumFiles& f,
                       bool siteCounts) {
  const std::string sfx = AFS::ascertainmentSuffix(sw.SNPascertainment, sw.ascertainedSize);
  const int multi = c.numDiscardedSites(!isMAF, sw.maxNumSNPs);
  const bool folded = sw.spectrum.foldedSFS;
  if (sw.isMultiSFS) {
    const multiSFS* s = isMAF ? c.obsMSFS.get() : c.obsDSFS.get();
    return !s || (s->printSFS(f.dir, f.name, f.header, true, f.numObs, false, f.oneObs, f.append, multi, false, sfx, folded, f.written) &&
                  (!f.dadi ||
                   s->printSFS(f.dir, f.name, f.header, true, f.numObs, false, f.oneObs, f.append, multi, true, sfx, folded, f.written)));
  }
  if (sw.computePooledSFS) {
    AFS* s = isMAF ? c.obsPooledMAF.get() : c.obsPooledDAF.get();
    const std::string pooled = std::string(f.name) + "_pooled";
    return !s ||
           s->printAllPopAFS(f.dir, pooled.c_str(), f.header, true, f.numObs, false, f.oneObs, f.append, multi, sfx,
                             folded, f.written);
  }
  AFS* s = isMAF ? c.obsMAF.get() : c.obsDAF.get();
  if (!s) return 1;
  if (siteCounts &&
      !c.printNumMonoAndPolymSites(f.dir, f.name, f.header, f.numObs, f.oneObs, f.append, sw, f.written)) {
    return 0;
  }
  if (!s->printAllPopAFS(f.dir, f.name, f.header, true, f.numObs, false, f.oneObs, f.append, multi, sfx, folded,
                         f.written) ||
      !s->printAllPairwiseAFS(f.dir, f.name, f.header, true, f.numObs, false, f.oneObs, f.append, multi, sfx,
                              folded, f.written)) {
    return 0;
  }
  return !f.dadi ||
         (s->printAllPopAFS4dadi(f.dir, f.name, f.header, true, f.numObs, false, f.append, sfx, f.written) &&
          s->printAllPairwiseAFS4dadi(f.dir, f.name, f.header, true, f.numObs, false, f.append, sfx, f.written));
}

// The data set's own spectra as relative frequencies: the references its replicates are scored
// under.
struct References {
  std::unique_ptr<AFS> maf;
  std::unique_ptr<AFS> daf;
  std::unique_ptr<multiSFS> msfs;
  std::unique_ptr<multiSFS> dsfs;

  References(const TDataSetSpectra& c, const TSimSwitches& sw) {
    if (sw.isMultiSFS) {
      if (c.obsMSFS) msfs = std::make_unique<multiSFS>(*c.obsMSFS);
      if (c.obsDSFS) dsfs = std::make_unique<multiSFS>(*c.obsDSFS);
    } else {
      const AFS* m = sw.computePooledSFS ? c.obsPooledMAF.get() : c.obsMAF.get();
      const AFS* d = sw.computePooledSFS ? c.obsPooledDAF.get() : c.obsDAF.get();
      if (m && sw.compMAF) maf = std::make_unique<AFS>(*m);
      if (d && sw.compDAF) daf = std::make_unique<AFS>(*d);
    }
    for (AFS* a : {maf.get(), daf.get()}) {
      if (a) a->setExpJointAFStoObs(sw.spectrum);
    }
    for (multiSFS* s : {msfs.get(), dsfs.get()}) {
      if (s) s->setExpJointAFStoObs(sw.spectrum);
    }
  }
  bool any() const { return maf || daf || msfs || dsfs; }
};

void printLhood(const char* label, double value, const char* end) {
  const std::ios::fmtflags flags = std::cout.flags();
  const std::streamsize precision = std::cout.precision();
  std::cout << label << std::fixed << std::setprecision(5) << value << end;
  std::cout.flags(flags);
  std::cout.precision(precision);
}

}  // namespace

int TDataSetOutput::writeSpectra(const TDemeCollection& data, bool& obsFound) {
  const int sim = sim_;
  const int numBoot = request_.numBoot;
  const int numSims = request_.numSims;
  const int jobs = request_.jobs;
  const long counter = request_.counter;
  double* const mafLhoods = request_.mafLhoods;
  double* const dafLhoods = request_.dafLhoods;
  TDataSetSpectra& c = spectra_;
  const TSimSwitches& sw = sw_;
  const TSpectrumSwitches& spectrum = sw.spectrum;
  if (!data.randomGenerator) {
    std::cerr << "Unable to resample the sites of data set " << sim + 1 << ": no generator" << std::endl;
    return 0;
  }
  c.createPolymPosVector(data);
  // The first data set of the files writes the count line (every observation they will hold) and
  // the label line; the others append, the later runs of a template too.
  TStackedSpectrumFiles* stacked = jobs ? nullptr : request_.stacked;
  const std::string dir = run_.baseName.c_str();
  const std::string name = stacked && !stacked->stem.empty() ? stacked->stem : std::string(run_.baseName.c_str());
  const bool startsFiles = stacked ? stacked->startsFiles() : counter == 0;
  const long announced = stacked ? stacked->announced : static_cast<long>(numSims) * (numBoot + 1);
  std::unique_ptr<References> refs;
  for (int b = 0; b <= numBoot; ++b) {
    if (b > 0) c.updateBootPolymPosVector(data, *data.randomGenerator);
    SpectrumFiles files{dir.c_str(),
                        name.c_str(),
                        (stacked ? startsFiles : sim == 0) && b == 0 ? 1 : 0,
                        static_cast<int>(std::min<long>(announced, INT_MAX)),
                        jobs,
                        !(b == 0 && startsFiles),
                        request_.dadi != 0,
                        stacked ? &stacked->written : nullptr};
    ReplicateDirectory jobDir;
    // The files of a replicate's directory, each removed by a stop that cannot wait until the data
    // set is complete (run/stopCleanup.h).
    TFileList jobFiles;
    if (jobs) {
      // Replicates are numbered over the process, so a later run never writes into an earlier one's.
      const long k = (static_cast<long>(numBoot) + 1) * counter + b + 1;
      const std::string jobDirName = sw.workingDirectory + run_.baseName.c_str() + "_" + std::to_string(k);
      std::error_code ec;
      // A directory the run makes goes with its files; one that was there stays.
      if (!std::filesystem::exists(std::filesystem::symlink_status(jobDirName, ec))) {
        stopCleanup::addPartialDirectory(std::filesystem::absolute(jobDirName, ec).lexically_normal().string());
      }
      if (!jobDir.enter(jobDirName)) return 0;
      jobFiles.onAdd = [](const std::string& path) {
        std::error_code error;
        stopCleanup::addPartialFile(std::filesystem::absolute(path, error).lexically_normal().string());
      };
      files.dir = ".";
      files.written = &jobFiles;
    }
    if (!c.computeObsMAFSandDAFS(data, b)) {
      std::cerr << "Unable to compute the site frequency spectra of data set " << sim + 1
                << (b ? ", bootstrap " + std::to_string(b) : std::string()) << std::endl;
      return 0;
    }
    if ((sw.compMAF && !writeSpectrumFiles(sw, c, true, files, true)) ||
        (sw.compDAF && !writeSpectrumFiles(sw, c, false, files, !sw.compMAF)) || !jobDir.leave()) {
      return 0;
    }
    if (b == 0) refs = std::make_unique<References>(c, sw);
    if (consoleOutput) {
      if (b == 0 && refs->any()) std::cout << "\nObs " << sim + 1;
      if (b > 0) std::cout << "\tBootstrap " << b << "\n";
    }

    const long index = (static_cast<long>(numBoot) + 1) * sim + b;
    const bool show = consoleOutput && b == 0;
    if (sw.isMultiSFS) {
      if (refs->dsfs && c.obsDSFS) {
        const double value = refs->dsfs->computeLhood(*c.obsDSFS, spectrum);
        if (dafLhoods) dafLhoods[index] = value;
        if (show) printLhood("\tObs DSFS Lhood = ", value, "\n");
      }
      if (refs->msfs && c.obsMSFS) {
        const double value = refs->msfs->computeLhood(*c.obsMSFS, spectrum);
        if (mafLhoods) mafLhoods[index] = value;
        if (show) printLhood("\tObs MSFS Lhood = ", value, "\n");
      }
    } else {
      AFS* m = sw.computePooledSFS ? c.obsPooledMAF.get() : c.obsMAF.get();
      AFS* d = sw.computePooledSFS ? c.obsPooledDAF.get() : c.obsDAF.get();
      if (refs->maf && m) {
        const double value = refs->maf->computeTotLogLHood(*m, spectrum);
        if (mafLhoods) mafLhoods[index] = value;
        if (show) printLhood("\tObs MAF Lhood = ", value, "\n");
      }
      if (refs->daf && d) {
        const double value = refs->daf->computeTotLogLHood(*d, spectrum);
        if (dafLhoods) dafLhoods[index] = value;
        if (show) printLhood("\tObs DAF Lhood = ", value, "\t\n");
      }
    }
  }
  if (consoleOutput) std::cout << "\n";
  obsFound = true;
  return 1;
}
