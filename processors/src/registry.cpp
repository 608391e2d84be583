#include "processors/registry.h"

#include <algorithm>

namespace processors {

Registry::Registry(std::vector<TextProcessor> entries) : entries_(std::move(entries)) {
  index_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace_back(entries_[i].key, i);
  std::sort(index_.begin(), index_.end());
}

const TextProcessor* Registry::find(std::string_view key) const {
  auto it = std::lower_bound(index_.begin(), index_.end(), key,
                             [](const auto& entry, std::string_view k) { return entry.first < k; });
  if (it == index_.end() || it->first != key) return nullptr;
  return &entries_[it->second];
}

// Each entry's factory, defined in its source under entries/. The entries
// are listed below and nowhere else; everything else (the palette, the
// shell tool's listing, `cmds:list`, the tests) reads them from here.
TextProcessor upperCase();
TextProcessor lowerCase();
TextProcessor quote();
TextProcessor unquote();
TextProcessor lineCount();
TextProcessor joinLinesWithCommas();
TextProcessor joinLinesWithSpaces();
TextProcessor joinLinesWithSemicolons();
TextProcessor splitLinesOnCommas();
TextProcessor splitLinesOnSemicolon();
TextProcessor trimSpace();
TextProcessor sortLinesAsc();
TextProcessor sortLinesDesc();
TextProcessor uniqueLines();
TextProcessor removeBlankLines();
TextProcessor keepSubstringMatching();
TextProcessor reverseLines();
TextProcessor shuffleLines();
TextProcessor numberLines();
TextProcessor sortLinesNatural();
TextProcessor sortLinesByLength();
TextProcessor sortLinesNumerically();
TextProcessor countDuplicateLines();
TextProcessor keepLinesMatching();
TextProcessor removeLinesMatching();
TextProcessor replaceLines();
TextProcessor templateEachLine();
TextProcessor teskEachLine();
TextProcessor compactJson();
TextProcessor formatJson();
TextProcessor jsonFormatDocument();
TextProcessor jsonSortKeys();
TextProcessor jsonQuery();
TextProcessor jsonToCsv();
TextProcessor convertJsonToYaml();
TextProcessor convertYamlToJson();
TextProcessor jwtDecode();
TextProcessor base64Encode();
TextProcessor base64Decode();
TextProcessor loremIpsum();
TextProcessor uuid();
TextProcessor caseCamel();
TextProcessor casePascal();
TextProcessor caseSnake();
TextProcessor caseKebab();
TextProcessor caseConstant();
TextProcessor caseTitle();
TextProcessor caseSlug();
TextProcessor textCount();
TextProcessor jsonEscapeString();
TextProcessor jsonUnescapeString();
TextProcessor urlEncode();
TextProcessor urlDecode();
TextProcessor urlParse();
TextProcessor htmlEscape();
TextProcessor htmlUnescape();
TextProcessor hexEncode();
TextProcessor hexDecode();
TextProcessor base64UrlEncode();
TextProcessor base64UrlDecode();
TextProcessor hashMd5();
TextProcessor hashSha1();
TextProcessor hashSha256();
TextProcessor hashSha512();
TextProcessor timeUnixToDate();
TextProcessor timeDateToUnix();
TextProcessor currentTime();
TextProcessor csvToJson();
TextProcessor xmlFormat();

namespace {

// The registry order is the command reference's (docs/commands.md): by
// family, the families in the order of the reference's chapters, and
// within a family in the order of its sections. A new entry goes where its
// section goes; the registry test checks both orders agree. The palette
// sorts by label; this order is the one `cmds:list` and the reference show.
std::vector<TextProcessor> allProcessors() {
  return {
      // String
      upperCase(),
      lowerCase(),
      quote(),
      unquote(),
      // Case
      caseCamel(),
      casePascal(),
      caseSnake(),
      caseKebab(),
      caseConstant(),
      caseTitle(),
      caseSlug(),
      // Lines
      lineCount(),
      joinLinesWithCommas(),
      joinLinesWithSpaces(),
      joinLinesWithSemicolons(),
      splitLinesOnCommas(),
      splitLinesOnSemicolon(),
      trimSpace(),
      sortLinesAsc(),
      sortLinesDesc(),
      uniqueLines(),
      removeBlankLines(),
      keepSubstringMatching(),
      reverseLines(),
      shuffleLines(),
      numberLines(),
      sortLinesNatural(),
      sortLinesByLength(),
      sortLinesNumerically(),
      countDuplicateLines(),
      keepLinesMatching(),
      removeLinesMatching(),
      replaceLines(),
      templateEachLine(),
      teskEachLine(),
      // Text
      textCount(),
      // JSON
      compactJson(),
      formatJson(),
      jsonEscapeString(),
      jsonUnescapeString(),
      jsonFormatDocument(),
      jsonSortKeys(),
      jsonQuery(),
      jsonToCsv(),
      // Convert
      convertJsonToYaml(),
      convertYamlToJson(),
      // JWT
      jwtDecode(),
      // URL
      urlEncode(),
      urlDecode(),
      urlParse(),
      // HTML
      htmlEscape(),
      htmlUnescape(),
      // Hex
      hexEncode(),
      hexDecode(),
      // Base64
      base64Encode(),
      base64Decode(),
      base64UrlEncode(),
      base64UrlDecode(),
      // Hash
      hashMd5(),
      hashSha1(),
      hashSha256(),
      hashSha512(),
      // Time
      timeUnixToDate(),
      timeDateToUnix(),
      // Generate
      loremIpsum(),
      uuid(),
      currentTime(),
      // CSV
      csvToJson(),
      // XML
      xmlFormat(),
  };
}

}  // namespace

const Registry& textProcessors() {
  static const Registry registry(allProcessors());
  return registry;
}

}  // namespace processors
