/*
 * Packs a Json value into one run of bytes with its large strings set apart, and unpacks it again.
 * The run is the header's length in decimal, a line break, the header as JSON (the value and a
 * list of [path, bytes]), then the strings end to end with nothing between them. liftRawStrings
 * makes the pieces, and size() and copyTo() lay them out, as writeRawFrame does. readRawFrame puts
 * each string back where its path leads. Since only the lengths mark where strings begin, list and
 * strings must keep the same order.
 */
#include "raw_frame.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "bridge_json.h"
#include "text/large_text.h"
#include "text/utf8.h"

namespace app::bridge {

// A count may come as either integer type: parseJson stores 5 as signed, a size_t put into a Json
// is unsigned. Negative numbers and doubles, even 5.0, give nullopt.
std::optional<std::uint64_t> countOf(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

namespace {

// The header's length: at most this many digits before the line break.
constexpr std::size_t kMaxLengthDigits = 12;

// Whether s is valid UTF-8 (NUL bytes included, which a text may hold):
// the strict decoder, runs of ASCII skipped eight bytes at a time.
bool isUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.size() - i >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, s.data() + i, 8);
      // The mask picks the top bit of each byte, so zero means eight ASCII bytes, whatever the
      // byte order.
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const auto decoded = text::utf8::decode(s, i);
    if (!decoded.valid) return false;
    i += decoded.length;
  }
  return true;
}

std::string validUtf8(std::string text) {
  if (isUtf8(text)) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = text::utf8::decode(text, i);
    if (decoded.valid) {
      out.append(text, i, decoded.length);
    } else {
      out += text::utf8::kReplacementBytes;
    }
    // For an invalid sequence too, the length is how far to move on; one replacement stands for
    // all those bytes.
    i += decoded.length;
  }
  return out;
}

// The string a raw entry's path leads to in value, or null.
Json* stringAt(Json& value, const Json& path) {
  // An empty path leads to value itself, for a frame that is one string. In {"args":["x"]} the
  // path ["args",0] leads to "x"; a missing key, an index past the end or a step of the wrong kind
  // gives null, and nothing is inserted.
  Json* at = &value;
  for (const auto& step : path) {
    if (at->is_object() && step.is_string()) {
      auto found = at->find(step.get_ref<const std::string&>());
      if (found == at->end()) return nullptr;
      at = &*found;
    } else if (const auto index = countOf(step); at->is_array() && index && *index < at->size()) {
      at = &(*at)[static_cast<std::size_t>(*index)];
    } else {
      return nullptr;
    }
  }
  return at->is_string() ? at : nullptr;
}

}  // namespace

std::expected<Json, Error> readRawFrame(std::string_view body) {
  // Twelve digits and the break are all that is searched, so a body that is no frame is refused
  // without a scan of its whole length.
  const std::size_t lineEnd = body.substr(0, kMaxLengthDigits + 1).find('\n');
  if (lineEnd == std::string_view::npos || lineEnd == 0) {
    return fail("the body does not start with the header's length");
  }
  std::size_t headerBytes = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + lineEnd, headerBytes);
  if (ec != std::errc() || end != body.data() + lineEnd) return fail("the header's length is not a number");
  std::size_t offset = lineEnd + 1;
  // Compared with what is left, since adding a huge length to offset could wrap around.
  if (headerBytes > body.size() - offset) return fail("the header runs past the end of the body");
  auto header = parseJson(body.substr(offset, headerBytes));
  if (!header) return fail("the header is not JSON: " + header.error().message);
  offset += headerBytes;
  if (!header->is_object() || !header->contains("value")) return fail("the header holds no value");
  Json value = std::move((*header)["value"]);
  // A header without "raw" gets a null here, which counts as an empty list.
  const Json& raw = (*header)["raw"];
  if (!raw.is_null() && !raw.is_array()) return fail("the header's list of strings is not a list");
  std::size_t index = 0;
  for (const auto& entry : raw.is_array() ? raw : Json::array()) {
    const auto counted = entry.is_array() && entry.size() == 2 ? countOf(entry[1]) : std::nullopt;
    if (!counted || !entry[0].is_array()) {
      return fail(fmt::format("string {} is not described as [path, bytes]", index));
    }
    const std::uint64_t bytes = *counted;
    if (bytes > body.size() - offset)
      return fail(fmt::format("string {} runs past the end of the body", index));
    Json* target = stringAt(value, entry[0]);
    if (target == nullptr) return fail(fmt::format("string {} has a path that leads to no string", index));
    const std::string_view text = body.substr(offset, bytes);
    if (!isUtf8(text)) return fail(fmt::format("string {} is not valid UTF-8", index));
    auto& placed = target->get_ref<std::string&>();
    ::text::reserveLarge(placed, text.size());
    // Replaces whatever the header held at that place, and leaves the value's structure alone, so
    // later paths still lead where they should.
    placed.assign(text);
    offset += bytes;
    ++index;
  }
  if (offset != body.size())
    return fail(fmt::format("{} bytes follow the last string", body.size() - offset));
  return value;
}

RawFrameParts liftRawStrings(Json value, std::size_t rawFromBytes) {
  // A walk with a stack of its own: the depth of the value costs no C stack.
  struct Place {
    Json* value;
    Json path;
  };
  // The pointers reach into value, which holds because the walk empties strings but adds and
  // removes no elements. value is moved only after the walk.
  std::vector<Place> todo{{&value, Json::array()}};
  Json raw = Json::array();
  RawFrameParts parts;
  while (!todo.empty()) {
    Place place = std::move(todo.back());
    todo.pop_back();
    if (place.value->is_string()) {
      auto& text = place.value->get_ref<std::string&>();
      if (text.size() < rawFromBytes) continue;
      // An empty string stays behind, as readRawFrame needs a string at the path. The size is
      // taken after the repair, which can change the length.
      parts.strings.push_back(validUtf8(std::exchange(text, std::string())));
      raw.push_back(Json::array({std::move(place.path), parts.strings.back().size()}));
    } else if (place.value->is_object()) {
      // Pushed in reverse, so that strings are lifted in the value's order.
      std::vector<Place> items;
      for (auto& [key, item] : place.value->items()) {
        Json path = place.path;
        path.push_back(key);
        items.push_back({&item, std::move(path)});
      }
      for (auto it = items.rbegin(); it != items.rend(); ++it) todo.push_back(std::move(*it));
    } else if (place.value->is_array()) {
      for (std::size_t i = place.value->size(); i-- > 0;) {
        Json path = place.path;
        path.push_back(i);
        todo.push_back({&(*place.value)[i], std::move(path)});
      }
    }
  }
  // For the value "hi" and a limit of 2, the header is 27 bytes, with "value" empty and "raw"
  // [[[],2]]; the frame is "27", a break, the header and "hi", 32 bytes in all.
  std::string header;
  appendJson(header, Json{{"value", std::move(value)}, {"raw", std::move(raw)}});
  parts.head = fmt::format("{}\n", header.size());
  parts.head += header;
  return parts;
}

std::size_t RawFrameParts::size() const {
  std::size_t total = head.size();
  for (const auto& text : strings) total += text.size();
  return total;
}

// out must have room for size() bytes; the result points just past the last one written.
char* RawFrameParts::copyTo(char* out) const {
  out = std::copy(head.begin(), head.end(), out);
  for (const auto& text : strings) out = std::copy(text.begin(), text.end(), out);
  return out;
}

std::string writeRawFrame(Json value, std::size_t rawFromBytes) {
  RawFrameParts parts = liftRawStrings(std::move(value), rawFromBytes);
  std::string body;
  // The length is what was written: the room handed over may be larger
  // than the size asked for.
  body.resize_and_overwrite(parts.size(), [&](char* out, std::size_t) {
    return static_cast<std::size_t>(parts.copyTo(out) - out);
  });
  return body;
}

// Uses the same limit test as liftRawStrings, so it is true exactly when that would lift
// something. Object keys do not count in either.
bool hasRawStrings(const Json& value, std::size_t rawFromBytes) {
  std::vector<const Json*> todo{&value};
  while (!todo.empty()) {
    const Json* at = todo.back();
    todo.pop_back();
    if (at->is_string() && at->get_ref<const std::string&>().size() >= rawFromBytes) return true;
    if (at->is_structured()) {
      for (const auto& item : *at) todo.push_back(&item);
    }
  }
  return false;
}

}  // namespace app::bridge
