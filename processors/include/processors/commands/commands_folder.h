#pragma once

// A commands folder: every NAME.tesk in it, and in its sub-folders one
// level down (FOLDER/NAME.tesk), is one command (command_file.h): the
// user's own, or those of the library bundled with the program. refresh() reads the folder again and re-reads
// only the files that changed (size, modification time or file identity), so a host can call it on a timer;
// it says whether the set of commands changed.
//
// Other entries are ignored with one log line each, said once while they
// stay. A missing folder is an empty one: nothing is created here.
//
// Not thread-safe: one owner calls refresh() and hands the commands on
// (they are immutable and shared).

#include <dirent.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "processors/commands/command_file.h"

namespace processors {

class CommandsFolder {
 public:
  using Log = std::function<void(const std::string& message)>;

  CommandsFolder(std::string dir, Log log, CommandSource source = CommandSource::User);

  // Reads the folder; true when a command was added, removed or changed.
  // A stop requested meanwhile ends the reading between two files, with
  // the commands left as they were before it (and false): a folder of
  // thousands of files never holds up the host's shutdown.
  bool refresh(const std::stop_token& stop = {});
  // The commands, ordered by name.
  [[nodiscard]] std::vector<std::shared_ptr<const CommandFile>> commands() const;
  [[nodiscard]] const std::string& dir() const { return dir_; }

 private:
  struct Stamp {
    std::uintmax_t size = 0;
    std::timespec modified{};
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    bool operator==(const Stamp& o) const {
      return size == o.size && modified.tv_sec == o.modified.tv_sec &&
             modified.tv_nsec == o.modified.tv_nsec && device == o.device && inode == o.inode;
    }
  };
  struct Entry {
    Stamp stamp;
    std::shared_ptr<const CommandFile> command;
  };

  // Reads the entries of one folder (prefix: the sub-folder's name, or
  // empty at the top) into seen; false when stopped before the end.
  bool scan(DIR* folder, const std::string& prefix, std::map<std::string, Entry>& seen,
            std::set<std::string>& ignored, const std::stop_token& stop);

  std::string dir_;
  Log log_;
  CommandSource source_;
  std::map<std::string, Entry> entries_;  // by name
  std::set<std::string> ignored_;         // file names already logged
  bool unreadableLogged_ = false;
};

}  // namespace processors
