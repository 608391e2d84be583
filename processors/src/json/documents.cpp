#include "json/documents.h"

#include <fmt/format.h>

#include <optional>
#include <unordered_map>

#include "cancel_poll.h"
#include "json/format.h"
#include "json/parse.h"
#include "json/scanner.h"
#include "json/tape.h"

namespace processors::json {

std::string decodedString(const Token& token) {
  std::string out;
  appendUnquoted(out, token.text, token.escaped);
  return out;
}

std::string placeOf(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  std::size_t column = 1;
  for (std::size_t i = lineStart; i < offset; ++i)
    column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return fmt::format("line {}, column {}", line, column);
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Scans the values of text one after another: for each, newSink() gives
// the sink it is scanned into and done(sink) is called once it is complete.
// A value that is not followed by white space must end in a bracket or a
// quote, or the next one begin with one: "1 2" is two numbers, "12" one,
// and "1-2" neither.
template <typename NewSink, typename Done>
std::expected<void, Error> scanValues(const Context& ctx, std::string_view text, NewSink newSink, Done done) {
  auto failAt = [&](const char* at, const std::string& message) {
    const bool inText = at != nullptr && at >= text.data() && at <= text.data() + text.size();
    const std::size_t offset = inText ? static_cast<std::size_t>(at - text.data()) : text.size();
    return fail(fmt::format("{} ({})", message, placeOf(text, offset)));
  };
  std::size_t at = 0, values = 0;
  while (true) {
    while (at < text.size() && isSpace(text[at])) ++at;
    if (at == text.size()) break;
    if (ctx.cancelled()) return cancelledRun();
    auto sink = newSink();
    Scanner<std::decay_t<decltype(sink)>> scanner(sink);
    scanner.feed(text.substr(at));
    std::size_t next = text.size();
    if (scanner.failed()) {
      if (scanner.valueEnd() == nullptr) return failAt(scanner.errorAt(), scanner.error());
      const char* end = scanner.valueEnd();
      const char* start = scanner.errorAt();
      auto bracket = [](char c) { return c == '{' || c == '}' || c == '[' || c == ']' || c == '"'; };
      if (start == end && !bracket(end[-1]) && !bracket(*start)) return failAt(start, scanner.error());
      next = static_cast<std::size_t>(start - text.data());
    } else if (!scanner.finish()) {
      return failAt(scanner.errorAt(), scanner.error());
    }
    if (auto d = done(sink, values); !d) return d;
    ++values;
    at = next;
  }
  if (values == 0) return fail("the text holds no JSON value");
  return {};
}

}  // namespace

std::expected<void, Error> formatDocument(const Context& ctx, std::string_view text, std::string& out,
                                          bool sortKeys) {
  const std::size_t before = out.size();
  out.reserve(before + text.size() + text.size() / 2);
  std::expected<void, Error> done;
  if (sortKeys) {
    std::vector<Token> tape;
    done = scanValues(
        ctx, text,
        [&] {
          tape.clear();
          return TapeSink(tape);
        },
        [&](TapeSink&, std::size_t n) -> std::expected<void, Error> {
          if (n > 0) out += '\n';
          IndentSink sink(out);
          replay(tape, 0, sink, true);
          return {};
        });
  } else {
    // The indented form is written as the value is scanned.
    done = scanValues(
        ctx, text,
        [&] {
          if (out.size() > before) out += '\n';
          return IndentSink(out);
        },
        [](IndentSink&, std::size_t) -> std::expected<void, Error> { return {}; });
  }
  if (!done) {
    out.resize(before);
    return done;
  }
  if (text.ends_with('\n')) out += '\n';
  return {};
}

namespace {

// Fields and records as RFC 4180 writes them: a field holding a comma, a
// quote or a line break is quoted, its quotes doubled; so is the only
// field of a record when it is empty, which would otherwise be an empty
// line that readers skip.
void appendField(std::string& out, std::string_view field, bool alone) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos && !(alone && field.empty())) {
    out.append(field);
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A value's text as a field: strings decoded, null empty, numbers and
// booleans as written, containers as compact JSON.
std::string fieldText(const std::vector<Token>& tape, std::size_t i) {
  const Token& t = tape[i];
  switch (t.kind) {
    case Token::Kind::String:
      return decodedString(t);
    case Token::Kind::Number:
      return std::string(t.text);
    case Token::Kind::Literal:
      return t.text == "null" ? std::string() : std::string(t.text);
    default: {
      std::string out;
      CompactSink sink(out);
      replay(tape, i, sink, false);
      return out;
    }
  }
}

std::string_view kindOf(Token::Kind kind, std::string_view text) {
  switch (kind) {
    case Token::Kind::BeginObject:
      return "an object";
    case Token::Kind::BeginArray:
      return "an array";
    case Token::Kind::String:
      return "a string";
    case Token::Kind::Number:
      return "a number";
    default:
      return text == "null" ? "null" : "a boolean";
  }
}

constexpr std::string_view kAccepted = "JSON to CSV takes an array of objects or an array of arrays";

}  // namespace

std::expected<std::string, Error> toCsv(const Context& ctx, std::string_view text) {
  std::vector<Token> tape;
  auto scanned = scanValues(
      ctx, text, [&] { return TapeSink(tape); },
      [&](TapeSink&, std::size_t n) -> std::expected<void, Error> {
        if (n > 0) return fail(fmt::format("{}, and the text holds more than one JSON value", kAccepted));
        return {};
      });
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  if (tape[0].kind != Token::Kind::BeginArray)
    return fail(fmt::format("{}; the text holds {}", kAccepted, kindOf(tape[0].kind, tape[0].text)));

  std::vector<std::size_t> elements;
  for (std::size_t j = 1; j < tape[0].partner; j = pastValue(tape, j)) elements.push_back(j);
  std::string out;
  if (elements.empty()) return out;
  const Token::Kind kind = tape[elements[0]].kind;
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const Token& t = tape[elements[e]];
    if (t.kind != kind || (kind != Token::Kind::BeginObject && kind != Token::Kind::BeginArray))
      return fail(fmt::format("{}; element {} is {}", kAccepted, e + 1, kindOf(t.kind, t.text)));
  }

  CancelPoll poll(ctx);
  auto writeRecord = [&out](const std::vector<std::string>& fields) {
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (f > 0) out += ',';
      appendField(out, fields[f], fields.size() == 1);
    }
    out += '\n';
  };
  std::vector<std::string> fields;
  if (kind == Token::Kind::BeginArray) {
    for (std::size_t e : elements) {
      if (poll()) return cancelledRun();
      fields.clear();
      for (std::size_t j = e + 1; j < tape[e].partner; j = pastValue(tape, j))
        fields.push_back(fieldText(tape, j));
      writeRecord(fields);
    }
    if (!text.ends_with('\n')) out.pop_back();
    return out;
  }

  // The header: every name in the order it is first seen.
  std::vector<std::string> names;
  std::unordered_map<std::string, std::size_t> column;
  for (std::size_t e : elements) {
    if (poll()) return cancelledRun();
    for (std::size_t j = e + 1; j < tape[e].partner; j = pastValue(tape, j + 1)) {
      std::string name = decodedString(tape[j]);
      if (column.emplace(name, names.size()).second) names.push_back(std::move(name));
    }
  }
  writeRecord(names);
  std::vector<std::size_t> valueAt;  // per column: the value's index, or 0 for none
  for (std::size_t e : elements) {
    if (poll()) return cancelledRun();
    valueAt.assign(names.size(), 0);
    // A repeated name keeps its last value, as JSON readers do.
    for (std::size_t j = e + 1; j < tape[e].partner; j = pastValue(tape, j + 1))
      valueAt[column.at(decodedString(tape[j]))] = j + 1;
    fields.clear();
    for (std::size_t v : valueAt) fields.push_back(v == 0 ? std::string() : fieldText(tape, v));
    writeRecord(fields);
  }
  if (!text.ends_with('\n')) out.pop_back();
  return out;
}

}  // namespace processors::json
