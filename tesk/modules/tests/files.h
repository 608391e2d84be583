#pragma once

// Files on disk and in memory for the file-reading modules' tests.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tesk/modules/file_system.h"

namespace tesk::modules::test_support {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tesk-modules-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Writes a file and returns its path.
  std::string write(const std::string& name, const std::string& content) const {
    const std::string p = (path_ / name).string();
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Files held in memory; counts the files open at the moment, so tests see
// that every command closes what it opened.
class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  int open_ = 0;

  Result<std::unique_ptr<ReadFile>> open(const std::string& path) override {
    auto it = files.find(path);
    if (it == files.end()) return fail("open " + path + ": file does not exist");
    return std::make_unique<File>(it->second, open_);
  }

 private:
  class File final : public ReadFile {
   public:
    File(std::string_view data, int& open) : data_(data), open_(open) { ++open_; }
    ~File() override { --open_; }
    // Small reads, so that lines and records straddle buffer refills.
    Result<size_t> read(char* buf, size_t n) override {
      n = std::min<size_t>({n, 7, data_.size() - pos_});
      data_.copy(buf, n, pos_);
      pos_ += n;
      return n;
    }

   private:
    std::string_view data_;
    size_t pos_ = 0;
    int& open_;
  };
};

}  // namespace tesk::modules::test_support
