#pragma once

// Runs a template the way the tests compare it: its output, or the
// failure with the stage it came from ("PARSE ..." or "EXEC ..."), so one
// table of expected texts covers output and errors alike.

#include <string>
#include <string_view>

#include "template/template.h"

namespace tmpl::test_support {

inline std::string run(const char* text, std::string_view data = "hello") {
  auto t = Template::parse("", text);
  if (!t) return "PARSE " + t.error().message;
  std::string out;
  auto r = t->execute(data, out);
  if (!r) return "EXEC " + r.error().message;
  return out;
}

}  // namespace tmpl::test_support
