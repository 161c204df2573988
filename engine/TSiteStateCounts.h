#pragma once

// All the spectra of a data set need from its states: for every polymorphic site (numbered over
// the whole data set, chromosome after chromosome) and every deme, how many of the deme's sampled
// gene copies carry each of the states 0 to 3; and, under SNP ascertainment, which sites the
// panel's copies find polymorphic. A table of 8 bytes per site and sampled deme (16 when a deme
// samples more than 65535 copies) whatever the sample size, demes without a sample taking none,
// filled gene copy by gene copy, so that a data set held in temporary files is counted one file at
// a time and never read back into memory whole. A table for the panel alone (SNP ascertainment
// without spectra) keeps no counts.

#include <cstdint>
#include <vector>

class TSiteStateCounts {
public:
  // A state outside 0..3 met at a site, kept for the message of the spectra that use the site.
  struct Invalid {
    int site = 0;
    int deme = 0;
    int copy = 0;  // from 0 within the deme
    short state = 0;
  };

  // An empty table for chromosomes holding sitesPerChrom[c] sites each, deme d sampling
  // sampleSizes[d] copies (rows for the sampled demes only); with panel, the sites the copies
  // handed to addPanel find polymorphic are tracked too; without counts, only they are.
  void reset(const std::vector<int>& sitesPerChrom, const std::vector<int>& sampleSizes, bool panel,
             bool counts = true);
  // The table keeps counts (reset with counts).
  bool counting() const { return counting_; }

  int numSites() const { return numSites_; }
  // Index of site k of chromosome c over the data set.
  int siteIndex(int c, int k) const { return firstSite_[static_cast<std::size_t>(c)] + k; }

  // Copy `copy` of deme `deme` (a sampled deme) carries `state` at `site`. A state outside 0..3 is
  // kept once per site: the spectra name the first.
  void add(int site, int deme, int copy, short state) {
    if (!counting_) return;
    if (state < 0 || state > 3) {
      addInvalid({site, deme, copy, state});
      return;
    }
    const std::size_t i = cell(site, deme) + static_cast<std::size_t>(state);
    if (wide_) {
      ++wideCounts_[i];
    } else {
      ++counts_[i];
    }
  }
  // Copy `copy` (from 0) of the panel carries `state` at `site`: copy 0 gives the reference, a later
  // copy with another state makes the site polymorphic in the panel.
  void addPanel(int site, int copy, short state);

  // The states outside 0..3 that one thread met while it filled the table with addStates: at most
  // one per site, the first it met (in deme, then copy order when it adds the copies in order).
  class InvalidStates {
  public:
    void add(const Invalid& record, int numSites);
    const std::vector<Invalid>& records() const { return records_; }

  private:
    std::vector<Invalid> records_;
    std::vector<bool> seen_;  // per site, made at the first record
  };
  // Copy `copy` of deme `deme` (a sampled deme) carries states[i] at site firstSite + i, for i below
  // count. Threads may fill the table together when no two add at the same site at once; each keeps
  // its states outside 0..3 in an InvalidStates of its own, merged once the table is filled.
  template <class State>
  void addStates(int firstSite, int deme, int copy, const State* states, int count, InvalidStates& invalid) {
    if (!counting_) return;
    const std::size_t stride = static_cast<std::size_t>(numDemes_) * 4;
    const std::size_t first = cell(firstSite, deme);
    if (wide_) {
      fill(wideCounts_.data() + first, stride, firstSite, deme, copy, states, count, invalid);
    } else {
      fill(counts_.data() + first, stride, firstSite, deme, copy, states, count, invalid);
    }
  }
  // The states outside 0..3 that a thread kept (addStates), into the table.
  void mergeInvalid(const InvalidStates& invalid);
  // Sorts the states outside 0..3 by site, deme and copy; call once the table is filled.
  void finish();

  // The counts of states 0..3 of deme `deme` at `site` (0 for a deme without a sample).
  void countsOf(int site, int deme, int counts[4]) const {
    if (!counting_ || rank_[static_cast<std::size_t>(deme)] < 0) {
      counts[0] = counts[1] = counts[2] = counts[3] = 0;
      return;
    }
    const std::size_t i = cell(site, deme);
    for (int s = 0; s < 4; ++s) counts[s] = wide_ ? static_cast<int>(wideCounts_[i + s]) : counts_[i + s];
  }
  // The counts of states 0..3 over every deme at `site`.
  void totalsOf(int site, int counts[4]) const;
  // False too when the table was filled without a panel.
  bool panelPolymorphic(int site) const {
    return static_cast<std::size_t>(site) < panelPolymorphic_.size() && panelPolymorphic_[static_cast<std::size_t>(site)] != 0;
  }
  // The first state outside 0..3 at `site` (in deme, then copy order), null when there is none.
  const Invalid* invalidAt(int site) const;

private:
  int numSites_ = 0;
  int numDemes_ = 0;          // sampled demes: rows of the table
  std::vector<int> rank_;     // per deme: its row among the sampled demes, -1 without a sample
  bool counting_ = true;
  std::vector<int> firstSite_;          // per chromosome: index of its first site
  bool wide_ = false;                      // a deme samples more copies than 16 bits count
  std::vector<std::uint16_t> counts_;      // site, deme, state
  std::vector<std::uint32_t> wideCounts_;  // the same, when wide_
  std::vector<short> panelFirst_;       // per site: the state of the panel's first copy
  std::vector<unsigned char> panelPolymorphic_;
  std::vector<Invalid> invalid_;  // one per site: the first in deme, then copy order
  std::vector<int> invalidOf_;    // per site: its entry in invalid_, -1 none; made at the first

  void addInvalid(const Invalid& record);

  // Counts of states 0..3 at count sites from `cells` (the cell of the first site), stride apart.
  template <class Count, class State>
  void fill(Count* cells, std::size_t stride, int firstSite, int deme, int copy, const State* states, int count,
            InvalidStates& invalid) {
    for (int i = 0; i < count; ++i, cells += stride) {
      const int s = states[i];
      if (static_cast<unsigned>(s) <= 3u) {
        ++cells[s];
      } else {
        invalid.add({firstSite + i, deme, copy, static_cast<short>(s)}, numSites_);
      }
    }
  }

  std::size_t cell(int site, int deme) const {
    return (static_cast<std::size_t>(site) * static_cast<std::size_t>(numDemes_) +
            static_cast<std::size_t>(rank_[static_cast<std::size_t>(deme)])) *
           4;
  }
};
