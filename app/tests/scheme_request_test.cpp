#include "scheme_request.h"

#include <gtest/gtest.h>

#include <string>

namespace app::gtk {
namespace {

// A stream over a copy of text, as WebKit hands over a request's body.
struct Body {
  explicit Body(const std::string& text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
  }
  ~Body() { g_object_unref(stream); }
  GInputStream* stream;
};

TEST(SchemeRequest, ReadsTheWholeBodyUpToTheLimit) {
  // Around the edges of the reader's chunks (64 KiB, then twice the last):
  // a body that ends on an edge must not lose or repeat bytes.
  constexpr std::size_t kKiB = 1024;
  for (const std::size_t size : {std::size_t{0}, std::size_t{5}, 64 * kKiB, 64 * kKiB + 1, 192 * kKiB,
                                 192 * kKiB + 1, 3 * kKiB * kKiB - 7}) {
    std::string text(size, 'x');
    for (std::size_t i = 0; i < size; i += 4093) text[i] = static_cast<char>('a' + i % 26);
    Body body(text);
    auto read = readBody(body.stream, size);
    ASSERT_TRUE(read.has_value()) << size << ": " << read.error().message;
    EXPECT_EQ(*read, text) << size;
  }
  auto none = readBody(nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, "");
}

TEST(SchemeRequest, RefusesABodyOverTheLimit) {
  for (const std::size_t limit : {std::size_t{0}, std::size_t{9}, std::size_t{1} << 20}) {
    Body body(std::string(limit + 1, 'y'));
    auto read = readBody(body.stream, limit);
    ASSERT_FALSE(read.has_value()) << limit;
    EXPECT_EQ(read.error().message, "the request is larger than " + std::to_string(limit) + " bytes");
  }
}

TEST(SchemeRequest, AStreamThatFailsFailsTheRead) {
  Body body("text");
  ASSERT_TRUE(g_input_stream_close(body.stream, nullptr, nullptr));
  auto read = readBody(body.stream);
  ASSERT_FALSE(read.has_value());
  EXPECT_TRUE(read.error().message.starts_with("cannot read the request: ")) << read.error().message;
}

}  // namespace
}  // namespace app::gtk
