#pragma once

// Where the csv and fs modules read files from. The operating system's file
// system is the default; a host may hand in another (an archive, a sandbox,
// files held in memory).
//
// A ReadFile is closed when it is destroyed, so a command that holds it in a
// unique_ptr closes it on every way out, failures included.

#include <memory>
#include <string>

#include "tesk/error.h"

namespace tesk::modules {

class ReadFile {
 public:
  virtual ~ReadFile() = default;
  // Reads up to n bytes into buf; 0 at the end of the file.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Fails with a message ready for the user ("open a.csv: no such file or
  // directory").
  virtual Result<std::unique_ptr<ReadFile>> open(const std::string& path) = 0;
};

// The operating system's files; relative paths resolve against the
// process's working directory.
std::shared_ptr<FileSystem> osFileSystem();

// Reads a file line by line through a buffer. A line keeps its "\n" (the
// last line may lack it).
class LineReader {
 public:
  explicit LineReader(ReadFile& file) : file_(file) {}
  enum class Status { Line, End, TooLong };
  // Reads the next line into `line`. With a limit, a line whose bytes (its
  // "\n" included) would exceed it stops the read with TooLong, so an
  // over-long line is never held whole.
  Result<Status> next(std::string& line, size_t limit = 0);

 private:
  Result<bool> fill();
  ReadFile& file_;
  std::string buf_ = std::string(64 * 1024, '\0');
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
};

}  // namespace tesk::modules
