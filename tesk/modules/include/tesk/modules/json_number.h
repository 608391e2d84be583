#pragma once

// A JSON number that is not a 64-bit integer (1.5, 1e400, -0,
// 123456789012345678901), as json:parse gives it to scripts: a value of its
// own kind that keeps the number's text exactly as it was written. It
// prints as that text (so `add`, `strs:...` and interpolation see the
// digits) and json:stringify writes it back unchanged, so a document read
// and written again keeps every number to the last digit, which a double
// would not (0.1, 1e400, 17 significant digits).

#include <string>

#include "tesk/value.h"

namespace tesk::modules {

class JsonNumber final : public Object {
 public:
  explicit JsonNumber(std::string text) : text_(std::move(text)) {}
  [[nodiscard]] Kind kind() const override { return Kind::Other; }
  void appendStr(std::string& out) const override { out += text_; }
  [[nodiscard]] bool truthy() const override { return true; }
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace tesk::modules
