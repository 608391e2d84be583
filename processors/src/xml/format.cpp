#include "xml/format.h"

#include <fmt/format.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <regex>

#include "cancel_poll.h"

namespace processors::xml {

namespace {

// Every load of an external resource is refused. The parser is not asked
// to load any (see the options below); this loader is the second lock on
// the same door. libxml2 keeps the loader process-wide, so it is set once.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(refuseExternal);
  });
}

// No network, no substitution of entities (references stay references),
// no loading of DTDs or their default attributes, no XInclude; white space
// between elements dropped so the writer may indent; libxml2's own
// printing of errors off; the text's encoding declaration ignored.
constexpr int kOptions =
    XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;

struct CtxtFree {
  void operator()(xmlParserCtxt* c) const {
    if (c->myDoc != nullptr) xmlFreeDoc(c->myDoc);
    xmlFreeParserCtxt(c);
  }
};
// The writer's output callback: appends to the std::string behind ctx.
int appendTo(void* ctx, const char* bytes, int length) {
  static_cast<std::string*>(ctx)->append(bytes, static_cast<std::size_t>(length));
  return length;
}

std::string errorOf(xmlParserCtxt* ctxt) {
  const xmlError* e = xmlCtxtGetLastError(ctxt);
  if (e == nullptr || e->message == nullptr) return "the text is not well-formed XML";
  std::string message = e->message;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return fmt::format("{} (line {}, column {})", message, e->line, e->int2);
}

// The text's XML declaration as it was written (after a byte order
// mark), with a declared encoding other than UTF-8 made UTF-8; empty when
// the text has none.
std::string declarationOf(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!text.starts_with("<?xml") || text.size() < 6 ||
      std::string_view(" \t\r\n").find(text[5]) == std::string_view::npos)
    return {};
  const std::size_t end = text.find("?>");
  if (end == std::string_view::npos) return {};
  std::string declaration(text.substr(0, end + 2));
  static const std::regex encoding(R"((encoding\s*=\s*)(["'])([^"']*)(["']))");
  std::smatch m;
  if (std::regex_search(declaration, m, encoding)) {
    std::string name = m[3].str();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name != "utf-8" && name != "utf8")
      declaration.replace(static_cast<std::size_t>(m.position(3)), static_cast<std::size_t>(m.length(3)),
                          "UTF-8");
  }
  return declaration;
}

}  // namespace

std::expected<std::string, Error> formatDocument(const Context& ctx, std::string_view text) {
  initOnce();
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return fail("the text holds no XML document");
  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(
      xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr));
  if (!ctxt) return fail("out of memory");
  xmlCtxtUseOptions(ctxt.get(), kOptions);
  xmlSwitchEncoding(ctxt.get(), XML_CHAR_ENCODING_UTF8);

  // Fed in blocks, so a cancellation stops a long parse.
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  for (std::size_t at = 0;;) {
    if (ctx.cancelled()) return cancelledRun();
    const std::size_t n = std::min(kBlock, text.size() - at);
    const bool end = at + n == text.size();
    const int failed = xmlParseChunk(ctxt.get(), text.data() + at, static_cast<int>(n), end ? 1 : 0);
    if (failed != 0 || !ctxt->wellFormed) return fail(errorOf(ctxt.get()));
    at += n;
    if (end) break;
  }
  xmlDoc* doc = ctxt->myDoc;
  if (doc == nullptr) return fail("the text holds no XML document");
  // The writer appends to the output string directly: a library buffer
  // would grow by exactly what each write needs, copying the document
  // again and again.
  std::string out = declarationOf(text);
  if (!out.empty()) out += '\n';
  out.reserve(out.size() + text.size() + text.size() / 2);
  // The declaration is the text's own; the writer, told the encoding,
  // writes characters as they are instead of as references.
  xmlSaveCtxt* save = xmlSaveToIO(appendTo, nullptr, &out, "UTF-8", XML_SAVE_FORMAT | XML_SAVE_NO_DECL);
  if (save == nullptr) return fail("out of memory");
  const long written = xmlSaveDoc(save, doc);
  xmlSaveClose(save);
  if (written < 0) return fail("the document could not be written");
  // The writer ends the document with a line break; the text decides.
  if (!text.ends_with('\n') && out.ends_with('\n')) out.pop_back();
  return out;
}

}  // namespace processors::xml
