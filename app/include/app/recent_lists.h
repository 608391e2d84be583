#pragma once

// Lists of what the user chose recently, by key, the newest first and at
// most a fixed number per key, kept in one small JSON file of the store
// directory: the answers given to each prompted command,
//
//   answers.json  {"tesk-each-line": ["strs:to-upper .", "len ."], ...}
//
// and the commands run last (recent.json, under one key). The file is read
// at the first use and replaced whole at every change, off the caller's
// path (see state_files.h). A file that cannot be read or parsed is ignored (and
// logged) and replaced at the next change: losing old entries is better
// than losing the feature.

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/state_files.h"

namespace app {

class RecentLists {
 public:
  // The files outlive the lists; without a store behind them the lists
  // are kept for this run only.
  RecentLists(StateFiles& files, std::string fileName, std::size_t maxPerKey)
      : files_(files), fileName_(std::move(fileName)), maxPerKey_(maxPerKey) {}

  std::vector<std::string> list(std::string_view key);
  // Puts the entry first (dropping an equal older one) and has the file
  // stored; returns without waiting for the disk.
  void remember(std::string_view key, std::string entry);

  const std::string& fileName() const { return fileName_; }

 private:
  void loadOnce();  // the caller holds mu_

  StateFiles& files_;
  std::string fileName_;
  std::size_t maxPerKey_;
  std::mutex mu_;
  bool loaded_ = false;
  std::map<std::string, std::vector<std::string>, std::less<>> byKey_;
};

}  // namespace app
