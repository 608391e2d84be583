// Unquoting accepts exactly one literal in one of three forms: double
// quotes with escapes, back quotes taken literally (carriage returns
// dropped), or single quotes around one character. Anything else is
// "invalid syntax". The literal must be the whole text, so the text is
// read whole.

#include "processors/processors.h"
#include "text/unquoting.h"
#include "text/white_space.h"

namespace processors {
namespace {

std::expected<std::string, Error> unquoteLiteral(std::string_view literal) {
  // A byte that is not UTF-8 is kept as it is rather than lost.
  auto value = text::unquote(literal, text::InvalidBytes::Keep);
  if (!value) return fail("invalid syntax");
  return std::move(*value);
}

}  // namespace

std::expected<std::string, Error> unquoteText(std::string_view text) {
  const bool endsWithNewline = !text.empty() && text.back() == '\n';
  auto value = unquoteLiteral(text::trimWhiteSpace(text));
  if (value && endsWithNewline) value->push_back('\n');
  return value;
}

TextProcessor unquote() {
  return TextProcessor{
      .key = "unquote",
      .label = "String: Unquote",
      .description = "Turns one quoted string literal back into the text it stands for.",
      .family = "String",
      .section = "string-unquote",
      .kind = TextFilter(
          [](const Context& ctx, std::string_view text) -> std::expected<TextFilterResponse, Error> {
            // One literal, read in one pass: checked once, before it.
            if (ctx.cancelled()) return cancelledRun();
            auto value = unquoteText(text);
            if (!value) return std::unexpected(value.error());
            return TextFilterResponse{std::move(*value), false};
          }),
  };
}

}  // namespace processors
