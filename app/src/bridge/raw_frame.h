#pragma once

// The carriage of a value with large strings between the page and the
// back end: the body of a request to the page's own scheme, or of its
// answer. A whole buffer of many megabytes then travels as its bytes,
// neither escaped into JSON on one side nor parsed out of it on the other.
//
//   <header length, decimal>\n<header JSON><string bytes><string bytes>...
//
// The header is {"value": V, "raw": [[PATH, BYTES], ...]}: V is the value
// with each large string left empty, and every entry of "raw" names, in
// order, where one of them goes (a list of object keys and array indexes
// from V down to that empty string) and how many bytes of what follows the
// header it takes. The strings follow the header back to back, in the same
// order, and fill the body exactly.
//
// Reading checks everything a broken or hostile body could get wrong
// (lengths past the end, a path to nowhere, bytes left over, text that is
// not UTF-8) and fails with a message saying which. Writing lifts the
// strings of at least kRawFromBytes bytes; a string that is not valid
// UTF-8 has its stray bytes replaced by U+FFFD, as the JSON writer does.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/error.h"
#include "app/json.h"

namespace app::bridge {

inline constexpr std::size_t kRawFromBytes = 4096;

std::expected<Json, Error> readRawFrame(std::string_view body);

// A count or an index read from a frame's JSON: an integer of at least 0.
std::optional<std::uint64_t> countOf(const Json& value);

std::string writeRawFrame(Json value, std::size_t rawFromBytes = kRawFromBytes);

// A frame in its pieces, for writing it elsewhere than into a string (see
// shared_frame.h) without putting it together first: the first line with
// the header, then the lifted strings.
struct RawFrameParts {
  std::string head;
  std::vector<std::string> strings;

  std::size_t size() const;
  // Writes the frame's size() bytes from out on; returns where they end.
  char* copyTo(char* out) const;
};

RawFrameParts liftRawStrings(Json value, std::size_t rawFromBytes = kRawFromBytes);

// Whether writing value would lift any string out of the JSON.
bool hasRawStrings(const Json& value, std::size_t rawFromBytes = kRawFromBytes);

}  // namespace app::bridge
