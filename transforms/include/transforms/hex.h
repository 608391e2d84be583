#pragma once

// Bytes as hexadecimal digits and back.
//
// Encoding writes two lower-case digits per byte, no separators. Decoding
// takes digits of either case in pairs; white space and ":" may stand
// between pairs ("de:ad be ef"), never inside one. Any other character, a
// separator inside a pair or a last digit without its partner fails, with
// the byte offset of the fault. The bytes decoded are returned as they
// are, UTF-8 or not.
//
// The encoder takes its bytes in pieces of any size (the output of each
// piece stands alone); the decoder in pieces cut anywhere, keeping a
// digit whose partner is in the next piece.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "transforms/error.h"

namespace transforms {

void appendHexEncoded(std::string& out, std::string_view bytes);
std::string hexEncode(std::string_view bytes);

class HexDecoder {
 public:
  std::expected<void, Error> feed(std::string_view piece, std::string& out);
  // The end of the text: a digit left without its partner fails.
  std::expected<void, Error> finish();

 private:
  int pending_ = -1;             // the first digit of an open pair
  std::uint64_t offset_ = 0;     // bytes fed before the current piece
  std::uint64_t pendingAt_ = 0;  // where the open pair started
};

std::expected<std::string, Error> hexDecode(std::string_view text);

}  // namespace transforms
