/*
 * Converts the message records to JSON and back. Writing moves the strings of records passed by
 * value into the JSON; parsing takes an rvalue and moves strings out, so the source is spent
 * afterwards. The read helpers treat a missing key and a null alike and leave the record's default
 * in place. The first value of a wrong type ends a parse with an error, while keys the parser
 * doesn't know are ignored.
 */
#include "app/protocol.h"

#include <fmt/format.h>

namespace app {

namespace {

// No list becomes null and an empty list becomes []; readSpans keeps the same difference on the
// way back.
Json spans(std::optional<std::vector<TextSpan>> list) {
  if (!list) return nullptr;
  Json array = Json::array();
  // Json has no reserve of its own, so the room is made in the array it wraps.
  array.get_ref<Json::array_t&>().reserve(list->size());
  for (auto& span : *list) array.push_back(toJson(std::move(span)));
  return array;
}

const char* typeName(const Json& json) { return json.type_name(); }

// The member of an object, or null when missing.
Json* member(Json& object, const char* key) {
  // The returned pointer leads into the object and is good only until members are added or
  // removed.
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Writes out only when a string is found, so a default set by the caller survives a missing key.
// The string is moved, which leaves an empty one behind: a key can be read once.
std::expected<void, Error> readString(Json& object, const char* key, std::string& out) {
  Json* value = member(object, key);
  if (value == nullptr || value->is_null()) return {};
  if (!value->is_string()) {
    return fail(fmt::format("\"{}\" must be a string, not {}", key, typeName(*value)));
  }
  out = std::move(value->get_ref<std::string&>());
  return {};
}

std::expected<void, Error> readInt(Json& object, const char* key, std::int64_t& out) {
  Json* value = member(object, key);
  if (value == nullptr || value->is_null()) return {};
  // True for signed and unsigned numbers, but not for 5.0, which is a float and gets the type
  // error below. Parsed numbers without a minus sign are stored unsigned, so 9223372036854775808
  // arrives here as a valid integer and has to be refused before the conversion would make it
  // negative.
  if (value->is_number_integer()) {
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX) {
      return fail(fmt::format("\"{}\" is out of range", key));
    }
    out = value->get<std::int64_t>();
    return {};
  }
  return fail(fmt::format("\"{}\" must be an integer, not {}", key, typeName(*value)));
}

std::expected<std::optional<std::int64_t>, Error> readOptionalInt(Json& object, const char* key) {
  Json* value = member(object, key);
  // Checked here as well because readInt succeeds on a missing key too, and the result would then
  // be 0 instead of no number.
  if (value == nullptr || value->is_null()) return std::nullopt;
  std::int64_t number = 0;
  if (auto ok = readInt(object, key, number); !ok) return std::unexpected(ok.error());
  return number;
}

// Numbers are not taken for booleans: 1 is an error, and a missing key leaves out as it was.
std::expected<void, Error> readBool(Json& object, const char* key, bool& out) {
  Json* value = member(object, key);
  if (value == nullptr || value->is_null()) return {};
  if (!value->is_boolean()) {
    return fail(fmt::format("\"{}\" must be a boolean, not {}", key, typeName(*value)));
  }
  out = value->get<bool>();
  return {};
}

// One bad span refuses the whole list. The span's own message is put behind the key, as in
// "input": "pos" must be an integer, not string.
std::expected<std::optional<std::vector<TextSpan>>, Error> readSpans(Json& object, const char* key) {
  Json* value = member(object, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_array()) return fail(fmt::format("\"{}\" must be a list, not {}", key, typeName(*value)));
  std::vector<TextSpan> list;
  list.reserve(value->size());
  for (auto& item : *value) {
    auto span = textSpanFromJson(std::move(item));
    if (!span) return fail(fmt::format("\"{}\": {}", key, span.error().message));
    list.push_back(std::move(*span));
  }
  return list;
}

std::expected<void, Error> requireObject(const Json& json, const char* record) {
  if (json.is_object()) return {};
  return fail(fmt::format("{} must be an object, not {}", record, typeName(json)));
}

// An empty object that takes `members` keys without growing. The records
// that carry texts are built in one: Json keeps an object's members in a
// vector, which copies them (whole texts included) whenever it grows.
Json objectWithRoom(std::size_t members) {
  Json object = Json::object();
  object.get_ref<Json::object_t&>().reserve(members);
  return object;
}

// The run's number, only when the request had one.
Json withRun(Json record, std::optional<std::int64_t> run) {
  if (run) record["run"] = *run;
  return record;
}

}  // namespace

// Each record is written as an object of its keys in order (Json keeps
// the order of insertion).

Json toJson(TextSpan span) {
  // The count has to follow the keys below: a fifth key would make the vector grow and copy the
  // text already in it.
  Json record = objectWithRoom(4);
  record["text"] = std::move(span.text);
  record["pos"] = span.pos;
  record["len"] = span.len;
  record["append"] = span.append;
  return record;
}

Json toJson(ProcessTextRequest request) {
  Json record = objectWithRoom(4);  // the run's and the save's numbers included
  record["action"] = std::move(request.action);
  record["input"] = spans(std::move(request.input));
  // Moving the record in and out keeps its reserved room, so the last key still fits without a
  // copy.
  record = withRun(std::move(record), request.run);
  if (request.saved) record["saved"] = *request.saved;
  return record;
}

Json toJson(ProcessTextResponse response) {
  Json record = objectWithRoom(2);  // the run's number included
  record["output"] = spans(std::move(response.output));
  return withRun(std::move(record), response.run);
}

Json toJson(ListProcessorsResponse entry) {
  Json record = {{"name", std::move(entry.name)},
                 {"label", std::move(entry.label)},
                 {"kind", std::move(entry.kind)},
                 {"description", std::move(entry.description)}};
  // Empty references are left out entirely, so a reader has to take a missing key as no reference.
  if (!entry.reference.empty()) record["reference"] = std::move(entry.reference);
  if (!entry.answerReference.empty()) record["answerReference"] = std::move(entry.answerReference);
  return record;
}

Json toJson(const std::vector<ListProcessorsResponse>& entries) {
  Json array = Json::array();
  // The list is borrowed, so each entry is copied into the overload that takes it by value.
  for (const auto& entry : entries) array.push_back(toJson(entry));
  return array;
}

Json toJson(PromptRequest request) {
  // A list of pairs that each start with a string becomes an object. The optional keys follow the
  // run's number, and empty ones are not written.
  Json record = withRun({{"label", std::move(request.label)}, {"id", request.id}}, request.run);
  if (!request.history.empty()) record["history"] = std::move(request.history);
  if (!request.hint.empty()) record["hint"] = std::move(request.hint);
  return record;
}

// The inner braces are one key with its value and the outer ones the object around it; a single
// pair of braces would give a two-element array.
Json toJson(RequestTextProcess request) { return {{"action", std::move(request.action)}}; }

Json toJson(SetStatusbarMessage message) {
  return withRun({{"message", std::move(message.message)}, {"error", message.error}}, message.run);
}

Json toJson(SaveOutcome outcome) {
  return {{"superseded", outcome.superseded},
          {"mismatch", outcome.mismatch},
          {"message", std::move(outcome.message)},
          {"error", outcome.error}};
}

Json toJson(ProcessTextAnswer answer) {
  // Without a mismatch the answer is a plain null, not an object holding false.
  if (!answer.mismatch) return nullptr;
  return {{"mismatch", true}};
}

// Checks types only. An object with none of the four keys is accepted and gives a span with its
// default values.
std::expected<TextSpan, Error> textSpanFromJson(Json&& json) {
  if (auto ok = requireObject(json, "TextSpan"); !ok) return std::unexpected(ok.error());
  TextSpan span;
  if (auto ok = readString(json, "text", span.text); !ok) return std::unexpected(ok.error());
  if (auto ok = readInt(json, "pos", span.pos); !ok) return std::unexpected(ok.error());
  if (auto ok = readInt(json, "len", span.len); !ok) return std::unexpected(ok.error());
  if (auto ok = readBool(json, "append", span.append); !ok) return std::unexpected(ok.error());
  return span;
}

std::expected<ProcessTextRequest, Error> processTextRequestFromJson(Json&& json) {
  if (auto ok = requireObject(json, "ProcessTextRequest"); !ok) return std::unexpected(ok.error());
  ProcessTextRequest request;
  if (auto ok = readString(json, "action", request.action); !ok) return std::unexpected(ok.error());
  auto input = readSpans(json, "input");
  if (!input) return std::unexpected(input.error());
  request.input = std::move(*input);
  auto run = readOptionalInt(json, "run");
  if (!run) return std::unexpected(run.error());
  request.run = *run;
  auto saved = readOptionalInt(json, "saved");
  if (!saved) return std::unexpected(saved.error());
  request.saved = *saved;
  // A request with a saved number sends no text along, so its input must be a lone span such as
  // {"pos": 0, "len": 12}. This is checked last because it needs both input and saved to be read.
  if (request.saved) {
    const auto& spans = request.input;
    // The order matters: the list must exist before its size is asked for, and hold a span before
    // front() is used.
    if (!spans || spans->size() != 1 || spans->front().pos != 0 || !spans->front().text.empty()) {
      return fail("\"saved\" needs one span at 0 without its text");
    }
  }
  return request;
}

std::expected<ProcessTextResponse, Error> processTextResponseFromJson(Json&& json) {
  if (auto ok = requireObject(json, "ProcessTextResponse"); !ok) return std::unexpected(ok.error());
  // A missing or null output stays without a value, which differs from an empty list of spans.
  auto output = readSpans(json, "output");
  if (!output) return std::unexpected(output.error());
  auto run = readOptionalInt(json, "run");
  if (!run) return std::unexpected(run.error());
  return ProcessTextResponse{std::move(*output), *run};
}

// Only the types are enforced; a missing action, answer or text keeps the record's default instead
// of failing.
std::expected<PreviewTextRequest, Error> previewTextRequestFromJson(Json&& json) {
  if (auto ok = requireObject(json, "PreviewTextRequest"); !ok) return std::unexpected(ok.error());
  PreviewTextRequest request;
  if (auto ok = readString(json, "action", request.action); !ok) return std::unexpected(ok.error());
  if (auto ok = readString(json, "answer", request.answer); !ok) return std::unexpected(ok.error());
  if (auto ok = readString(json, "text", request.text); !ok) return std::unexpected(ok.error());
  auto run = readOptionalInt(json, "run");
  if (!run) return std::unexpected(run.error());
  request.run = *run;
  return request;
}

std::expected<BufferChanges, Error> bufferChangesFromJson(Json&& json) {
  if (auto ok = requireObject(json, "BufferChanges"); !ok) return std::unexpected(ok.error());
  BufferChanges record;
  if (auto ok = readInt(json, "base", record.base); !ok) return std::unexpected(ok.error());
  auto run = readOptionalInt(json, "run");
  if (!run) return std::unexpected(run.error());
  record.run = *run;
  if (auto ok = readInt(json, "length", record.length); !ok) return std::unexpected(ok.error());
  // Read into 64 bits first, so that a value too large for the 32-bit field is seen: 4294967296
  // would otherwise be cut to 0.
  std::int64_t hash = 0;
  if (auto ok = readInt(json, "hash", hash); !ok) return std::unexpected(ok.error());
  if (hash < 0 || hash > UINT32_MAX) return fail("\"hash\" must be between 0 and 2^32 - 1");
  record.hash = static_cast<std::uint32_t>(hash);
  Json* list = member(json, "changes");
  // A record without changes is valid and keeps its empty list.
  if (list == nullptr || list->is_null()) return record;
  if (!list->is_array()) return fail(fmt::format("\"changes\" must be a list, not {}", typeName(*list)));
  record.changes.reserve(list->size());
  for (auto& item : *list) {
    // Each accepted item adds one change, so the size so far is the position of this item in the
    // list, counted from 0.
    const std::size_t index = record.changes.size();
    // The array and size checks come first because the others index the item. [3, 5, "ab"] passes;
    // [3, 5] and [3, 5.0, "ab"] do not. The unsigned checks refuse numbers above INT64_MAX, as
    // readInt does.
    if (!item.is_array() || item.size() != 3 || !item[0].is_number_integer() ||
        !item[1].is_number_integer() || !item[2].is_string() ||
        (item[0].is_number_unsigned() && item[0].get<std::uint64_t>() > INT64_MAX) ||
        (item[1].is_number_unsigned() && item[1].get<std::uint64_t>() > INT64_MAX)) {
      return fail(fmt::format("\"changes\"[{}] must be [from, to, text], two integers and a string", index));
    }
    record.changes.push_back({item[0].get<std::int64_t>(), item[1].get<std::int64_t>(),
                              std::move(item[2].get_ref<std::string&>())});
  }
  return record;
}

}  // namespace app
