/*
 * Splits CSV text into records, one per call to read, from the physical lines a LineReader
 * supplies. readLine evens out line ends and counts lines; read then cuts the line into plain and
 * quoted fields through a view that shrinks from the left, pulling in further lines while a quote
 * is open. Line and column move along with the view so that an error can point at a byte. The line
 * count and the expected number of fields carry over from one call to the next.
 */
#include "tesk/modules/csv_reader.h"

#include <fmt/format.h>

#include <string_view>

namespace tesk::modules {
namespace {

constexpr const char* kBareQuote = "bare \" in non-quoted-field";
constexpr const char* kQuote = "extraneous or missing \" in quoted-field";

// Columns count bytes from 1. The record's first line is named as well only when a quoted field
// has carried the error onto a later line.
std::unexpected<Error> parseError(int recordLine, int line, size_t column, const char* what) {
  if (recordLine != line) {
    return fail(fmt::format("record on line {}; parse error on line {}, column {}: {}", recordLine, line,
                            column, what));
  }
  return fail(fmt::format("parse error on line {}, column {}: {}", line, column, what));
}

size_t lengthNL(std::string_view s) { return !s.empty() && s.back() == '\n' ? 1 : 0; }

}  // namespace

Result<bool> CsvReader::readLine(std::string& line) {
  auto st = lines_.next(line);
  if (!st) return std::unexpected(st.error());
  if (*st == LineReader::Status::End) return false;
  ++line_no_;
  const size_t n = line.size();
  if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
    // Dropping the "\r" turns "a\r\n" into "a\n", so a line break inside a quoted field is stored
    // as a plain "\n".
    line.erase(n - 2, 1);
  } else if (n >= 1 && line[n - 1] == '\r') {
    // Only the last line can end without "\n"; its carriage return goes too.
    line.pop_back();
  }
  return true;
}

Result<bool> CsvReader::read(std::vector<std::string>& fields) {
  fields.clear();
  for (;;) {
    auto got = readLine(line_);
    if (!got) return std::unexpected(got.error());
    if (!*got) return false;
    if (line_.size() != lengthNL(line_)) break;  // empty lines are skipped
  }

  const int recordLine = line_no_;
  int posLine = line_no_;
  size_t col = 1;  // byte column of rest[0] in its physical line
  std::string_view rest = line_;
  std::string quoted;
  for (;;) {
    if (rest.empty() || rest[0] != '"') {
      const size_t comma = rest.find(',');
      const std::string_view field = comma != std::string_view::npos
                                         ? rest.substr(0, comma)
                                         : rest.substr(0, rest.size() - lengthNL(rest));
      if (const size_t q = field.find('"'); q != std::string_view::npos) {
        // For ab,c"d the second field starts at col 4 and q is 1, so column 5 is reported.
        return parseError(recordLine, line_no_, col + q, kBareQuote);
      }
      fields.emplace_back(field);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
      col += comma + 1;
      continue;
    }

    // A quoted field; it may run over several lines.
    quoted.clear();
    rest.remove_prefix(1);
    col += 1;
    bool endOfRecord = false;
    for (;;) {
      const size_t q = rest.find('"');
      if (q != std::string_view::npos) {
        quoted.append(rest.substr(0, q));
        rest.remove_prefix(q + 1);
        col += q + 1;
        if (!rest.empty() && rest[0] == '"') {  // a doubled quote stands for one
          quoted += '"';
          rest.remove_prefix(1);
          col += 1;
          continue;
        }
        if (!rest.empty() && rest[0] == ',') {
          rest.remove_prefix(1);
          col += 1;
          break;
        }
        if (rest.size() == lengthNL(rest)) {
          endOfRecord = true;
          break;
        }
        // For "a"b, col is 4 once the second quote is consumed, so col - 1 names that quote,
        // column 3.
        return parseError(recordLine, line_no_, col - 1, kQuote);
      }
      if (rest.empty()) return parseError(recordLine, posLine, col, kQuote);  // the input ended inside quotes
      quoted.append(rest);
      col += rest.size();
      // The line view dies with the next read; the field so far is copied.
      auto got = readLine(line_);
      if (!got) return std::unexpected(got.error());
      rest = *got ? std::string_view(line_) : std::string_view();
      if (!rest.empty()) {
        ++posLine;
        col = 1;
      }
    }
    fields.push_back(quoted);
    if (endOfRecord) break;
  }

  // A record yields at least one field, so 0 can only mean that no count is set yet; the first
  // complete record sets it.
  if (fieldsPerRecord_ == 0) {
    fieldsPerRecord_ = fields.size();
  } else if (fields.size() != fieldsPerRecord_) {
    return fail(fmt::format("record on line {}: wrong number of fields", recordLine));
  }
  return true;
}

}  // namespace tesk::modules
