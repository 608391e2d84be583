/*
 * Keeps the commands found in a folder and its direct sub-folders up to date. Each refresh scans
 * into new collections, reuses the entries whose file stamp has not changed, reads the other
 * files, and then replaces the old state in one go. commands() therefore shows the last refresh
 * that was not stopped. The methods take no lock, so calls on one object must not overlap.
 */
#include "processors/commands/commands_folder.h"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "text/quoting.h"

namespace processors {

CommandsFolder::CommandsFolder(std::string dir, Log log, CommandSource source)
    : dir_(std::move(dir)), log_(std::move(log)), source_(source) {
  // Lets the rest of the class call log_ without checking for an empty one.
  if (!log_) log_ = [](const std::string&) {};
}

namespace {

// File names come from whoever wrote into the folder: quoted, a newline or
// an escape sequence in one cannot split or colour the log line.
std::string quotedPath(const std::string& path) { return ::text::quoted(path, ::text::QuoteStyle::Message); }

// Called once a name or file test has failed, so a regular file here must have a bad name. A
// folder called x.tesk passes the name test and is reported as "not a file".
const char* whyIgnored(const struct stat& st, bool exists, bool isFile, bool named,
                       const std::string& prefix) {
  if (exists && S_ISDIR(st.st_mode) && !named) {
    return prefix.empty() ? "not a folder name of letters, digits, - and _"
                          : "folders inside sub-folders are not read";
  }
  if (isFile) return "not NAME.tesk, NAME made of letters, digits, - and _";
  return "not a file";
}

}  // namespace

// Returns false only when asked to stop. prefix is empty for the top folder and the sub-folder's
// name one level down; seen and ignored are shared by both levels.
bool CommandsFolder::scan(DIR* folder, const std::string& prefix, std::map<std::string, Entry>& seen,
                          std::set<std::string>& ignored, const std::stop_token& stop) {
  const std::string base = prefix.empty() ? dir_ : dir_ + "/" + prefix;
  while (const dirent* d = ::readdir(folder)) {
    if (stop.stop_requested()) return false;
    const std::string fileName = d->d_name;
    if (fileName == "." || fileName == "..") continue;
    const std::string path = base + "/" + fileName;
    const std::string shown = prefix.empty() ? fileName : prefix + "/" + fileName;
    // stat follows symbolic links, so a link to a regular file counts as a file. For a broken link
    // it fails, and st must then not be relied on, hence the checks of exists.
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode) && prefix.empty() && isCommandFolderName(fileName)) {
      // One level of sub-folders groups commands: json/paths.tesk is
      // json/paths. Deeper folders are not read.
      std::unique_ptr<DIR, int (*)(DIR*)> sub(::opendir(path.c_str()), ::closedir);
      if (sub && !scan(sub.get(), fileName, seen, ignored, stop)) return false;
      continue;
    }
    auto name = commandNameOf(fileName);
    const bool isFile = exists && S_ISREG(st.st_mode);
    if (!name || !isFile) {
      // ignored_ still holds the names from the last completed refresh, so a file that stays in
      // the folder is not logged at every refresh.
      if (!ignored_.contains(shown))
        log_(fmt::format("Commands folder: ignoring {}: {}", quotedPath(path),
                         whyIgnored(st, exists, isFile, name.has_value(), prefix)));
      ignored.insert(shown);
      continue;
    }
    const std::string fullName = prefix.empty() ? *name : prefix + "/" + *name;
    // Device and inode reveal a file put in another's place even when size and time are equal.
    const Stamp stamp{.size = static_cast<std::uintmax_t>(st.st_size),
                      .modified = st.st_mtim,
                      .device = static_cast<std::uintmax_t>(st.st_dev),
                      .inode = static_cast<std::uintmax_t>(st.st_ino)};
    auto known = entries_.find(fullName);
    if (known != entries_.end() && known->second.stamp == stamp) {
      seen.emplace(fullName, known->second);
    } else {
      // The stamp was taken before this read. If the file is written in between, the stored stamp
      // is the older one, and the next refresh sees a difference and reads again.
      CommandFile command = readCommandFile(fullName, path);
      // Parsing does not know where a file came from, so the source is set here, before the
      // command becomes const; its key depends on it.
      command.source = source_;
      seen.emplace(fullName, Entry{stamp, std::make_shared<const CommandFile>(std::move(command))});
    }
  }
  return true;
}

bool CommandsFolder::refresh(const std::stop_token& stop) {
  std::map<std::string, Entry> seen;
  std::set<std::string> ignored;
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir_.c_str()), ::closedir);
  if (!folder) {
    // A folder that is not there yet has no commands; any other failure
    // is said once.
    if (errno != ENOENT && errno != ENOTDIR && !unreadableLogged_) {
      log_(fmt::format("Commands folder {}: {}", quotedPath(dir_), std::strerror(errno)));
      unreadableLogged_ = true;
    }
  } else {
    unreadableLogged_ = false;
    // Stopped halfway, the commands read before stay as they were.
    if (!scan(folder.get(), "", seen, ignored, stop)) return false;
  }
  ignored_ = std::move(ignored);
  // Sizes come first: the loop advances both maps together and checks only the end of seen.
  // Commands are compared by pointer, which reused entries share, so a file that was read again
  // counts as changed even if its text is the same.
  bool changed = seen.size() != entries_.size();
  for (auto a = seen.begin(), b = entries_.begin(); !changed && a != seen.end(); ++a, ++b) {
    changed = a->first != b->first || a->second.command != b->second.command;
  }
  entries_ = std::move(seen);
  return changed;
}

// The list is in name order, as the map is. Its shared pointers keep a command alive for the
// caller after a later refresh drops it.
std::vector<std::shared_ptr<const CommandFile>> CommandsFolder::commands() const {
  std::vector<std::shared_ptr<const CommandFile>> list;
  list.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) list.push_back(entry.command);
  return list;
}

}  // namespace processors
