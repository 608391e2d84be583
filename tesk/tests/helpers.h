#pragma once

#include <sstream>
#include <string>

#include "tesk/inst.h"

namespace tesk::test_support {

// Evaluates a script in inst; gives the rendered result, or "error: " and
// the message. What the script echoes is appended to *out when given.
inline std::string run(Inst& inst, const std::string& script, std::string* out = nullptr) {
  std::ostringstream buf;
  inst.setOut(&buf);
  auto r = inst.evalString(Context{}, script);
  inst.setOut(nullptr);
  if (out) *out += buf.str();
  if (!r) return "error: " + r.error().message();
  return render(*r);
}

inline std::string run(const std::string& script, std::string* out = nullptr) {
  Inst inst;
  return run(inst, script, out);
}

}  // namespace tesk::test_support
