#include "processors/commands/commands_folder.h"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace processors {

CommandsFolder::CommandsFolder(std::string dir, Log log) : dir_(std::move(dir)), log_(std::move(log)) {
  if (!log_) log_ = [](const std::string&) {};
}

bool CommandsFolder::refresh() {
  std::map<std::string, Entry> seen;
  std::set<std::string> ignored;
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir_.c_str()), ::closedir);
  if (!folder) {
    // A folder that is not there yet has no commands; any other failure
    // is said once.
    if (errno != ENOENT && errno != ENOTDIR && !unreadableLogged_) {
      log_(fmt::format("Commands folder {}: {}", dir_, std::strerror(errno)));
      unreadableLogged_ = true;
    }
  } else {
    unreadableLogged_ = false;
    while (const dirent* d = ::readdir(folder.get())) {
      const std::string fileName = d->d_name;
      if (fileName == "." || fileName == "..") continue;
      const std::string path = dir_ + "/" + fileName;
      auto name = commandNameOf(fileName);
      struct stat st {};
      const bool isFile = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      if (!name || !isFile) {
        if (!ignored_.contains(fileName)) {
          log_(fmt::format("Commands folder: ignoring {}: {}", path,
                           !name ? "not NAME.tesk, NAME made of letters, digits, - and _" : "not a file"));
        }
        ignored.insert(fileName);
        continue;
      }
      const Stamp stamp{.size = static_cast<std::uintmax_t>(st.st_size),
                        .modified = st.st_mtim,
                        .device = static_cast<std::uintmax_t>(st.st_dev),
                        .inode = static_cast<std::uintmax_t>(st.st_ino)};
      auto known = entries_.find(*name);
      if (known != entries_.end() && known->second.stamp == stamp) {
        seen.emplace(*name, known->second);
      } else {
        seen.emplace(*name, Entry{stamp, std::make_shared<const CommandFile>(readCommandFile(*name, path))});
      }
    }
  }
  ignored_ = std::move(ignored);
  bool changed = seen.size() != entries_.size();
  for (auto a = seen.begin(), b = entries_.begin(); !changed && a != seen.end(); ++a, ++b) {
    changed = a->first != b->first || a->second.command != b->second.command;
  }
  entries_ = std::move(seen);
  return changed;
}

std::vector<std::shared_ptr<const CommandFile>> CommandsFolder::commands() const {
  std::vector<std::shared_ptr<const CommandFile>> list;
  list.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) list.push_back(entry.command);
  return list;
}

}  // namespace processors
