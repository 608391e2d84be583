#include "strs_case.h"

#include "common.h"
#include "transforms/case_style.h"

namespace tesk::modules {
namespace {

// Each line of the text in the style; line breaks stay where they are, so
// a selection of identifiers converts line by line.
BuiltinHandler styleCommand(transforms::CaseStyle style) {
  return [style](const Context&, CallArgs& args) -> Result<HostValue> {
    std::string s;
    if (auto r = args.bind(&s); !r) return std::unexpected(r.error());
    transforms::CaseStyler styler(style);
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    std::string_view rest = s;
    for (;;) {
      const size_t nl = rest.find('\n');
      styler.append(out, rest.substr(0, nl));
      if (nl == std::string_view::npos) break;
      out += '\n';
      rest.remove_prefix(nl + 1);
    }
    if (out.size() > kMaxValueBytes) return fail(textLimitError());
    return out;
  };
}

}  // namespace

void addCaseStyleCommands(Module& m) {
  using transforms::CaseStyle;
  m["to-camel"] = styleCommand(CaseStyle::camel);
  m["to-pascal"] = styleCommand(CaseStyle::pascal);
  m["to-snake"] = styleCommand(CaseStyle::snake);
  m["to-kebab"] = styleCommand(CaseStyle::kebab);
  m["to-constant"] = styleCommand(CaseStyle::constant);
  m["to-title"] = styleCommand(CaseStyle::title);
  m["to-slug"] = styleCommand(CaseStyle::slug);
}

}  // namespace tesk::modules
