#pragma once

// Tesk test scripts: a file states what it echoes in "# expect: <line>"
// comments, in order. A line "# expect error: <message>" ends a section:
// the statements since the previous such line (or the top of the file)
// must stop with that error. The sections run one after another in the
// same instance, so what one defines the next sees; the part after the
// last such line must succeed.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

struct Section {
  std::string text;
  int firstLine = 1;  // in the file, for failure messages
  std::string error;  // empty: the section must succeed
};

struct Script {
  std::vector<Section> sections;
  std::string output;
};

inline Script parseScript(const std::string& text) {
  Script s;
  std::istringstream in(text);
  std::string line;
  Section cur;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    cur.text += line + "\n";
    size_t p = line.find_first_not_of(" \t");
    std::string_view l = p == std::string::npos ? std::string_view() : std::string_view(line).substr(p);
    if (l.starts_with("# expect error: ")) {
      cur.error = std::string(l.substr(16));
      s.sections.push_back(std::move(cur));
      cur = Section{{}, lineNo + 1, {}};
    } else if (l.starts_with("# expect: ")) {
      s.output += std::string(l.substr(10)) + "\n";
    } else if (l == "# expect:") {
      s.output += "\n";
    }
  }
  s.sections.push_back(std::move(cur));
  return s;
}

// The .tesk files of a directory, in name order.
inline std::vector<std::filesystem::path> scriptFilesIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".tesk") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline Script readScript(const std::filesystem::path& path) {
  std::ifstream f(path);
  std::stringstream text;
  text << f.rdbuf();
  return parseScript(text.str());
}

}  // namespace tesk
