/*
 * Keeps past answers per key, newest first and at most kMaxAnswers of them, in memory and as one
 * JSON object in a state file. Both answers and remember lock the mutex and load the file before
 * touching the map, so stored answers are never missed. Without a store the answers last as long
 * as the object.
 */
#include "app/prompt_history.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/json.h"
#include "app/logger.h"

namespace app {

std::vector<std::string> PromptHistory::answers(std::string_view key) {
  std::lock_guard lock(mu_);
  loadOnce();
  auto it = byKey_.find(key);
  return it == byKey_.end() ? std::vector<std::string>{} : it->second;
}

void PromptHistory::remember(std::string_view key, std::string answer) {
  std::lock_guard lock(mu_);
  loadOnce();
  auto& list = byKey_[std::string(key)];
  // An answer given again moves to the front: [b, a] becomes [a, b] after a.
  std::erase(list, answer);
  list.insert(list.begin(), std::move(answer));
  if (list.size() > kMaxAnswers) list.resize(kMaxAnswers);
  if (store_ == nullptr) return;
  Json file = Json::object();
  for (const auto& [command, answers] : byKey_) file[command] = answers;
  if (auto saved = store_->saveStateFile(kFileName, file.dump()); !saved) {
    logLine(fmt::format("Cannot keep the prompt's answers: {}", saved.error().message));
  }
}

void PromptHistory::loadOnce() {
  if (loaded_ || store_ == nullptr) return;
  // Set before reading, so an unreadable file is logged once and not tried again.
  loaded_ = true;
  auto text = store_->loadStateFile(kFileName);
  if (!text) {
    logLine(fmt::format("Ignoring the prompt's answers: {}", text.error().message));
    return;
  }
  if (text->empty()) return;
  // Without exceptions a syntax error yields a discarded value, which the object check below also
  // catches.
  Json file = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!file.is_object()) {
    logLine(fmt::format("Ignoring the prompt's answers: {} is not a JSON object", kFileName));
    return;
  }
  for (auto& [command, list] : file.items()) {
    if (!list.is_array()) continue;
    auto& answers = byKey_[command];
    for (auto& answer : list) {
      if (answer.is_string() && answers.size() < kMaxAnswers) answers.push_back(answer.get<std::string>());
    }
  }
}

}  // namespace app
