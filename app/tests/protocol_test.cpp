/*
 * Fixes the JSON form of the messages exchanged with the page, in both directions. Writing is
 * checked on the dumped text, so key order and the choice between null and a missing key count as
 * much as the values. Reading returns a request or an error: absent keys fall back to empty
 * values, while a key of the wrong type fails with a message that names it.
 */
#include "app/protocol.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(Protocol, WritesKeysInOrderAndAbsentListsAsNull) {
  EXPECT_EQ(toJson(ProcessTextResponse{std::vector<TextSpan>{{"t", 1, 2, true}}}).dump(),
            R"({"output":[{"text":"t","pos":1,"len":2,"append":true}]})");
  // An absent output is written as null, whereas run, also unset here, leaves no key at all.
  EXPECT_EQ(toJson(ProcessTextResponse{}).dump(), R"({"output":null})");
  EXPECT_EQ(toJson(SetStatusbarMessage{"m", true}).dump(), R"({"message":"m","error":true})");
  EXPECT_EQ(toJson(ListProcessorsResponse{"k", "L", "filter", "D"}).dump(),
            R"({"name":"k","label":"L","kind":"filter","description":"D"})");
  // The two references appear only when given; the entry above has neither key.
  EXPECT_EQ(toJson(ListProcessorsResponse{"k", "L", "prompted", "D", "commands#l", "tesk"}).dump(),
            R"({"name":"k","label":"L","kind":"prompted","description":"D","reference":"commands#l",)"
            R"("answerReference":"tesk"})");
  EXPECT_EQ(toJson(PromptRequest{"Q", 7}).dump(), R"({"label":"Q","id":7})");
  EXPECT_EQ(toJson(RequestTextProcess{"a"}).dump(), R"({"action":"a"})");
  EXPECT_EQ(toJson(ProcessTextRequest{"a", std::nullopt}).dump(), R"({"action":"a","input":null})");
  // mismatch is not named in the initializer, so its default, false, is written.
  EXPECT_EQ(toJson(SaveOutcome{.superseded = true, .message = "m", .error = true}).dump(),
            R"({"superseded":true,"mismatch":false,"message":"m","error":true})");
  EXPECT_EQ(toJson(SaveOutcome{.mismatch = true}).dump(),
            R"({"superseded":false,"mismatch":true,"message":"","error":false})");
  // A run's number and a prompt's earlier answers only when there are some.
  EXPECT_EQ(toJson(ProcessTextResponse{std::nullopt, 3}).dump(), R"({"output":null,"run":3})");
  EXPECT_EQ(toJson(SetStatusbarMessage{"m", false, 4}).dump(), R"({"message":"m","error":false,"run":4})");
  EXPECT_EQ(toJson(PromptRequest{"Q", 7, 5, {"b", "a"}, "Try: x"}).dump(),
            R"({"label":"Q","id":7,"run":5,"history":["b","a"],"hint":"Try: x"})");
  EXPECT_EQ(processTextRequestFromJson(Json::parse(R"({"run":12})"))->run, 12);
  // A null run reads like a missing one.
  EXPECT_FALSE(processTextRequestFromJson(Json::parse(R"({"run":null})"))->run);
  auto preview = previewTextRequestFromJson(Json::parse(R"({"action":"a","answer":"x","text":"t","run":4})"));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->answer, "x");
  EXPECT_EQ(preview->run, 4);
  // The missing action and answer are no error; only the wrong type of text is reported.
  EXPECT_EQ(previewTextRequestFromJson(Json::parse(R"({"text":1})")).error().message,
            "\"text\" must be a string, not number");
}

TEST(Protocol, ReadsMissingKeysAsZeroValues) {
  auto request =
      processTextRequestFromJson(Json::parse(R"({"input":[{}, {"text":"x","pos":9007199254740993}]})"));
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->action, "");
  ASSERT_TRUE(request->input);
  ASSERT_EQ(request->input->size(), 2u);
  EXPECT_EQ((*request->input)[0].text, "");
  // This is 2^53 + 1, which a double cannot hold: passing through one would give 9007199254740992.
  EXPECT_EQ((*request->input)[1].pos, 9007199254740993);  // 64-bit integers survive
  EXPECT_FALSE(processTextRequestFromJson(Json::parse(R"({"action":"a"})"))->input);
  EXPECT_FALSE(processTextRequestFromJson(Json::parse(R"({"action":"a","input":null})"))->input);
}

TEST(Protocol, WrongTypesFailWithTheKey) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Errors inside the list are prefixed with the list's key, so a bad pos is reported under
  // "input" first. 18446744073709551615 is 2^64 - 1, an integer too large for a signed 64-bit pos,
  // hence out of range and not a type error; 1.5 is a type error, as fractions are not rounded.
  const Case cases[] = {
      {R"([])", "ProcessTextRequest must be an object, not array"},
      {R"({"action":1})", "\"action\" must be a string, not number"},
      {R"({"input":{}})", "\"input\" must be a list, not object"},
      {R"({"input":[1]})", "\"input\": TextSpan must be an object, not number"},
      {R"({"input":[{"pos":1.5}]})", "\"input\": \"pos\" must be an integer, not number"},
      {R"({"input":[{"pos":18446744073709551615}]})", "\"input\": \"pos\" is out of range"},
      {R"({"input":[{"append":"yes"}]})", "\"input\": \"append\" must be a boolean, not string"},
      {R"({"run":"7"})", "\"run\" must be an integer, not string"},
  };
  for (const auto& c : cases) {
    auto request = processTextRequestFromJson(Json::parse(c.json));
    ASSERT_FALSE(request) << c.json;
    EXPECT_EQ(request.error().message, c.message);
  }
}

}  // namespace
}  // namespace app
