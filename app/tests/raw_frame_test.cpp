/*
 * Tests a body format that carries a JSON value with its long strings kept outside the JSON. A
 * frame is the header's length in decimal, a newline, the header, then the raw strings back to
 * back. The header holds the value, with empty strings where text was lifted, and a list of [path,
 * bytes] pairs saying where each piece goes. Some tests pass the output of writeRawFrame() to
 * readRawFrame(), others give the reader bodies made by hand.
 */
#include "raw_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace app::bridge {
namespace {

std::string big(char c, std::size_t n) { return std::string(n, c); }

// A frame written by hand, the way the page writes one.
std::string frame(std::string_view header, std::string_view strings) {
  // The length counts the header's bytes alone: frame("[1]", "x") gives 3, a newline, [1] and x.
  return std::to_string(header.size()) + "\n" + std::string(header) + std::string(strings);
}

TEST(RawFrame, ValuesComeBackAsTheyWere) {
  // Large strings with every kind of byte the page can send: multi-byte
  // characters, \r, tabs, a NUL; the limit is lowered so that small ones
  // travel raw too, at the top, in objects and in arrays.
  const std::string text = "z\xC3\xA9\r\n\xE4\xB8\xAD\t\xF0\x9F\x98\x80" + std::string(1, '\0') + "end";
  const Json values[] = {
      Json(text),
      Json{{"method", "ProcessText"},
           {"args", Json::array({Json{{"action", "upper-case"},
                                      {"input", Json::array({Json{{"text", text}, {"pos", 0}, {"len", 9}},
                                                             Json{{"text", ""}, {"pos", 9}, {"len", 0}}})},
                                      {"run", 3}}})}},
      Json::array({text, 1, Json::array({text, "x"}), nullptr, Json{{"a", text}}}),
      Json(nullptr),
      Json{{"superseded", false}, {"message", "short"}},
  };
  for (const auto& value : values) {
    // text is 17 bytes long: the limits 1 and 4 lift it, while kRawFromBytes leaves it in the
    // header, so both routes are covered.
    for (const std::size_t rawFrom : {std::size_t{1}, std::size_t{4}, kRawFromBytes}) {
      auto read = readRawFrame(writeRawFrame(value, rawFrom));
      ASSERT_TRUE(read.has_value()) << value.dump() << ": " << read.error().message;
      EXPECT_EQ(*read, value) << value.dump() << " lifted from " << rawFrom;
    }
  }
}

TEST(RawFrame, LargeStringsTravelAfterTheHeaderAsTheirBytes) {
  // Escaping would lengthen the quote, backslash and newline at the end, so an unchanged tail
  // proves the text went raw.
  const std::string text = big('a', kRawFromBytes) + "\"\\\n";
  const std::string body = writeRawFrame(Json{{"args", Json::array({text, "small"})}});
  // Neither escaped nor copied into the header: the text is the body's tail.
  ASSERT_GT(body.size(), text.size());
  EXPECT_EQ(body.substr(body.size() - text.size()), text);
  // The first newline ends the length; the one inside the text comes later.
  const std::size_t header = body.find('\n');
  // 4099 is the 4096 of kRawFromBytes plus the three characters added to the text.
  EXPECT_EQ(body.substr(header + 1, body.size() - text.size() - header - 1),
            R"({"value":{"args":["","small"]},"raw":[[["args",0],4099]]})");
}

TEST(RawFrame, BytesThatAreNotUtf8AreSentAsReplacementCharacters) {
  const std::string broken = big('b', kRawFromBytes) + "\xFF" + "x\xC3";
  auto read = readRawFrame(writeRawFrame(Json(broken)));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  // \xFF cannot begin a character and the final \xC3 lacks its second byte. Each becomes U+FFFD,
  // three bytes in UTF-8, so the last three bytes grow to seven, and the length in the header must
  // be that of the repaired text.
  EXPECT_EQ(read->get<std::string>(), big('b', kRawFromBytes) + "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

TEST(RawFrame, FindsStringsToLiftAtAnyDepth) {
  EXPECT_FALSE(hasRawStrings(Json{{"output", Json::array({Json{{"text", "short"}}})}}));
  EXPECT_TRUE(hasRawStrings(Json{{"output", Json::array({Json{{"text", big('c', kRawFromBytes)}}})}}));
  EXPECT_TRUE(hasRawStrings(Json(big('c', kRawFromBytes))));
  // The limit is inclusive: exactly kRawFromBytes is lifted, one byte less is not.
  EXPECT_FALSE(hasRawStrings(Json(big('c', kRawFromBytes - 1))));
}

TEST(RawFrame, BrokenBodiesFailWithTheirReason) {
  // "30" promises more than the 11 bytes that follow, a count of 4 meets the three bytes of "abc",
  // and "ab!" leaves one byte after two strings of one byte. A path must end at an existing
  // string, so a number, an unknown key or an index past the end fails. \xC3( is a lead byte
  // without its continuation, and \xED\xA0\x80 encodes a surrogate, which UTF-8 forbids.
  const struct {
    std::string body;
    std::string message;
  } cases[] = {
      {"", "the body does not start with the header's length"},
      {"{\"value\":1}", "the body does not start with the header's length"},
      {"\n{}", "the body does not start with the header's length"},
      {"12x\n{}", "the header's length is not a number"},
      {"-1\n{}", "the header's length is not a number"},
      {"99999999999999999999\n{}", "the body does not start with the header's length"},
      {"30\n{\"value\":1}", "the header runs past the end of the body"},
      {frame("{\"value\":1", ""), "the header is not JSON: expected ',' or '}' at offset 10"},
      {frame("[1]", ""), "the header holds no value"},
      {frame(R"({"value":1,"raw":{}})", ""), "the header's list of strings is not a list"},
      {frame(R"({"value":[""],"raw":[[[0],4]]})", "abc"), "string 0 runs past the end of the body"},
      {frame(R"({"value":[""],"raw":[[[0],-1]]})", ""), "string 0 is not described as [path, bytes]"},
      {frame(R"({"value":[""],"raw":[[0,1]]})", "a"), "string 0 is not described as [path, bytes]"},
      {frame(R"({"value":[""],"raw":[[[1],1]]})", "a"), "string 0 has a path that leads to no string"},
      {frame(R"({"value":{"a":""},"raw":[[["b"],1]]})", "a"), "string 0 has a path that leads to no string"},
      {frame(R"({"value":{"a":1},"raw":[[["a"],1]]})", "a"), "string 0 has a path that leads to no string"},
      {frame(R"({"value":[{"a":""}],"raw":[[["a"],1]]})", "a"),
       "string 0 has a path that leads to no string"},
      {frame(R"({"value":[""],"raw":[[[0],2]]})", "\xC3("), "string 0 is not valid UTF-8"},
      {frame(R"({"value":[""],"raw":[[[0],3]]})", "\xED\xA0\x80"), "string 0 is not valid UTF-8"},
      {frame(R"({"value":["",""],"raw":[[[0],1],[[1],1]]})", "ab!"), "1 bytes follow the last string"},
      {frame(R"({"value":1})", "x"), "1 bytes follow the last string"},
  };
  for (const auto& c : cases) {
    auto read = readRawFrame(c.body);
    ASSERT_FALSE(read.has_value()) << c.body;
    EXPECT_EQ(read.error().message, c.message) << c.body;
  }
}

// Bytes are handed out in the order of the list, not of the value: the first 2 go to args[2].t,
// the next 6 to args[0]. The byte literal is split before "caf" because c, a and f are hex digits
// and would be read into the \xA9 escape.
TEST(RawFrame, ReadsFramesAsThePageWritesThem) {
  // The page lifts by UTF-16 length, and lists strings in its own order.
  auto read = readRawFrame(frame(R"({"value":{"method":"SaveCurrentBuffer","args":["",7,{"t":""}]},)"
                                 R"("raw":[[["args",2,"t"],2],[["args",0],6]]})",
                                 "\xC3\xA9"
                                 "caf\xC3\xA9\r"));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, (Json{{"method", "SaveCurrentBuffer"},
                         {"args", Json::array({"caf\xC3\xA9\r", 7, Json{{"t", "\xC3\xA9"}}})}}));
}

}  // namespace
}  // namespace app::bridge
