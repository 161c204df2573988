#pragma once

// The paths of the files one unit of output writes, in the order the writers name them. A writer
// names a file before it makes it, so that whoever keeps the list (onAdd) can watch the file from
// its first byte: a stop that cannot wait then removes or cuts back a file that no complete unit
// holds yet.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class TFileList {
public:
  // Told of every path as it is added, before the list holds it.
  std::function<void(const std::string&)> onAdd;

  void push_back(const std::string& path) {
    if (onAdd) onAdd(path);
    paths_.push_back(path);
  }
  // The list becomes these paths, each added in turn.
  TFileList& operator=(std::initializer_list<std::string> paths) {
    paths_.clear();
    for (const std::string& path : paths) push_back(path);
    return *this;
  }
  void clear() { paths_.clear(); }
  bool empty() const { return paths_.empty(); }
  std::size_t size() const { return paths_.size(); }
  const std::string& operator[](std::size_t k) const { return paths_[k]; }
  std::vector<std::string>::const_iterator begin() const { return paths_.begin(); }
  std::vector<std::string>::const_iterator end() const { return paths_.end(); }

private:
  std::vector<std::string> paths_;
};
