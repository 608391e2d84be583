#pragma once

// A reader of comma-separated records by the common standard: fields split
// at ",", fields that begin with a double quote may hold commas, line breaks
// and doubled quotes; records end at "\n" or "\r\n"; empty lines are
// skipped; leading white space belongs to the field; every record must have
// as many fields as the first. A quote inside an unquoted field, or a stray
// quote inside a quoted one, is an error. The Tesk module csv reads files
// with it, and the processor "csv-to-json" texts.
//
// Failures name the place, lines and columns (bytes) counting from 1:
//   record on line 3: wrong number of fields
//   parse error on line 2, column 4: bare " in non-quoted-field
//   record on line 2; parse error on line 3, column 1: extraneous or missing " in quoted-field

#include <string>
#include <vector>

#include "tesk/modules/file_system.h"

namespace tesk::modules {

class CsvReader {
 public:
  explicit CsvReader(ReadFile& file) : lines_(file) {}
  // Reads the next record into fields; false at the end of the input.
  Result<bool> read(std::vector<std::string>& fields);

 private:
  // The next physical line with "\r\n" turned into "\n"; false at the end.
  Result<bool> readLine(std::string& line);
  LineReader lines_;
  std::string line_;
  int line_no_ = 0;
  size_t fieldsPerRecord_ = 0;
};

}  // namespace tesk::modules
