#pragma once

// The answers the user gave each prompted command, the newest first and at
// most kMaxAnswers of them, so that the prompt can offer them again. They
// are kept in one small JSON file of the store directory,
//
//   {"tesk-each-line": ["strs:to-upper .", "len ."], ...}
//
// read at the first use and replaced whole (atomically, as the buffer is)
// at every new answer. A file that cannot be read or parsed is ignored
// (and logged) and replaced at the next answer: losing old answers is
// better than losing the prompt.

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/store.h"

namespace app {

class PromptHistory {
 public:
  static constexpr std::size_t kMaxAnswers = 20;
  static constexpr const char* kFileName = "answers.json";

  // Without a store the answers are kept for this run only.
  explicit PromptHistory(Store* store) : store_(store) {}

  std::vector<std::string> answers(std::string_view key);
  // Puts the answer first (dropping an equal older one) and stores the file.
  void remember(std::string_view key, std::string answer);

 private:
  void loadOnce();  // the caller holds mu_

  Store* store_;
  std::mutex mu_;
  bool loaded_ = false;
  std::map<std::string, std::vector<std::string>, std::less<>> byKey_;
};

}  // namespace app
