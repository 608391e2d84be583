// html: escaping and unescaping with the processors' tables
// (transforms/html.h: the standard's full list of character references).

#include "transforms/html.h"

#include "common.h"
#include "tesk/modules/modules.h"

namespace tesk::modules {
namespace {

BuiltinHandler oneText(std::string (*f)(std::string_view)) {
  return [f](const Context&, CallArgs& args) -> Result<HostValue> {
    std::string s;
    if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
    return f(s);
  };
}

}  // namespace

Module htmlModule() {
  Module m;
  m["escape"] = oneText([](std::string_view s) { return transforms::htmlEscape(s); });
  m["unescape"] = oneText([](std::string_view s) { return transforms::htmlUnescape(s); });
  return m;
}

}  // namespace tesk::modules
