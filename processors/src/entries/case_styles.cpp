// The "Case:" family: each line in a case style of identifiers or
// phrases. The word rule and the mappings are the transforms layer's
// (transforms/case_style.h), shared with Tesk's strs:to-* commands.

#include "chunked_runs.h"
#include "line_wise.h"
#include "processors/processor.h"
#include "transforms/case_style.h"

namespace processors {
namespace {

using transforms::CaseStyle;

// Callers fill in everything but the family and what the run does. This function sets the family
// and gives chunkedFilter a factory that holds just the style, a plain enum value, so the factory
// can be called repeatedly without carrying state from one call to the next.
TextProcessor caseStyle(TextProcessor entry, CaseStyle style) {
  entry.family = "Case";
  return chunkedFilter(std::move(entry), [style] {
    // The styler is built inside the factory, so each run owns one and nothing it keeps can leak
    // into another run. The lambda is mutable because append is called on that captured object.
    return lineWiseRun(
        [styler = transforms::CaseStyler(style)](
            std::string_view line, std::string& out) mutable -> std::expected<void, transforms::Error> {
          // Styling reports no failure, so this callback always succeeds. The expected return type
          // is there to fit the signature shared with line filters that can fail.
          styler.append(out, line);
          return {};
        });
  });
}

}  // namespace

// The family is left out of these initialisers because caseStyle sets it; a value given here would
// be overwritten.
TextProcessor caseCamel() {
  return caseStyle({.key = "case-camel",
                    .label = "Case: camelCase",
                    .description = "Joins the words of each line as camelCase: parseHttpResponse.",
                    .section = "case-camelcase"},
                   CaseStyle::camel);
}
TextProcessor casePascal() {
  return caseStyle({.key = "case-pascal",
                    .label = "Case: PascalCase",
                    .description = "Joins the words of each line as PascalCase: ParseHttpResponse.",
                    .section = "case-pascalcase"},
                   CaseStyle::pascal);
}
// The section follows the label, underscore included, while the key is shorter: "case-snake_case"
// against "case-snake". Neither can be derived from the other, so change them separately.
TextProcessor caseSnake() {
  return caseStyle(
      {.key = "case-snake",
       .label = "Case: snake_case",
       .description = "Joins the lower-cased words of each line with underscores: parse_http_response.",
       .section = "case-snake_case"},
      CaseStyle::snake);
}
TextProcessor caseKebab() {
  return caseStyle(
      {.key = "case-kebab",
       .label = "Case: kebab-case",
       .description = "Joins the lower-cased words of each line with hyphens: parse-http-response.",
       .section = "case-kebab-case"},
      CaseStyle::kebab);
}
TextProcessor caseConstant() {
  return caseStyle(
      {.key = "case-constant",
       .label = "Case: CONSTANT_CASE",
       .description = "Joins the upper-cased words of each line with underscores: PARSE_HTTP_RESPONSE.",
       .section = "case-constant_case"},
      CaseStyle::constant);
}
TextProcessor caseTitle() {
  return caseStyle({.key = "case-title",
                    .label = "Case: Title Case",
                    .description = "Capitalises the first letter of every word, leaving the rest as it is.",
                    .section = "case-title-case"},
                   CaseStyle::title);
}
TextProcessor caseSlug() {
  return caseStyle(
      {.key = "case-slug",
       .label = "Case: To Slug",
       .description =
           "Turns each line into a URL slug: lower case, accents dropped, words joined by hyphens.",
       .section = "case-to-slug"},
      CaseStyle::slug);
}

}  // namespace processors
