/*
 * Drives the application through callBound, which takes an operation's name and a JSON list of
 * arguments and gives back either a JSON value or an error with a message. Each test opens a store
 * in its own temporary directory and builds an App on it; the tests that look for output or shown
 * help also pass an InProcessShell to startup and read from it what arrived. Saves carry numbers,
 * and later calls refer to a stored text by such a number, so the calls inside a test depend on
 * their order: what one leaves in the store decides the next answer.
 */
#include "app/bindings.h"

#include <gtest/gtest.h>

#include "app/in_process_shell.h"
#include "temp_dir.h"

namespace app {
namespace {

TEST(Bindings, CallsOperationsByNameWithJsonArguments) {
  TempDir dir;
  // The directory is declared before the App, so it is destroyed after it and outlives the store
  // opened in it.
  App app(*Store::open(dir.path()));
  InProcessShell shell;
  app.startup(ShellContext{&shell, {}});

  const Json written = Json::parse(R"({"superseded":false,"mismatch":false,"message":"","error":false})");
  const Json superseded = Json::parse(R"({"superseded":true,"mismatch":false,"message":"","error":false})");
  EXPECT_EQ(callBound(app, "SaveCurrentBuffer", Json::array({"saved", 1})).value(), written);
  EXPECT_EQ(callBound(app, "LoadCurrentBuffer", Json::array()).value(), Json("saved"));
  // Numbered saves: a late, older one is answered but not written.
  EXPECT_EQ(callBound(app, "SaveCurrentBuffer", Json::array({"newer", 8})).value(), written);
  // Save 7 arrives after 8 was stored, so it is answered as superseded, which is not an error.
  // Save 9 is above 8 and goes in, so the load below finds "newest" and not "older".
  EXPECT_EQ(callBound(app, "SaveCurrentBuffer", Json::array({"older", 7})).value(), superseded);
  EXPECT_EQ(callBound(app, "SaveCurrentBuffer", Json::array({"newest", 9})).value(), written);
  // Loading also starts the numbering over: the loaded text counts as save 0, which is why the
  // changes below can build on base 0 and be stored as save 1 although 9 was stored before.
  EXPECT_EQ(callBound(app, "LoadCurrentBuffer", Json::array()).value(), Json("newest"));
  // Changes on the loaded text (save 0), and on a save the store does not hold.
  const BufferDigest digest = *digestOf("newest!");
  // The edit inserts "!" at offset 6, the end of the six characters of "newest". Length and hash
  // describe the resulting "newest!", not the text the edit starts from.
  const Json changes = {{"base", 0},
                        {"changes", Json::parse(R"([[6, 6, "!"]])")},
                        {"length", digest.length},
                        {"hash", digest.hash}};
  EXPECT_EQ(callBound(app, "SaveBufferChanges", Json::array({changes, 1})).value(),
            Json::parse(R"({"superseded":false,"mismatch":false,"message":"","error":false})"));
  // The same changes again, with a newer number. The store now holds save 1, so base 0 no longer
  // fits and the answer is a mismatch; the load below finds a single "!", so nothing was applied
  // twice.
  EXPECT_EQ(callBound(app, "SaveBufferChanges", Json::array({changes, 2})).value(),
            Json::parse(R"({"superseded":false,"mismatch":true,"message":"","error":false})"));
  EXPECT_EQ(callBound(app, "LoadCurrentBuffer", Json::array()).value(), Json("newest!"));
  EXPECT_TRUE(callBound(app, "ListProcessors", Json::array()).value().is_array());
  // The call itself only reports that it was accepted; the output comes as an event on the shell.
  // It is looked for right after the call with no waiting, so this test relies on the event having
  // been delivered by then.
  ASSERT_TRUE(callBound(app, "ProcessText",
                        Json::array({Json::parse(R"({"action":"upper-case","input":[{"text":"a"}]})")})));
  ASSERT_EQ(shell.events().size(), 1u);
  EXPECT_EQ(shell.events()[0].data["output"][0]["text"], "A");
  // Cancelling is accepted with no argument or with a run number, and answers null even when no
  // run is left to cancel.
  EXPECT_EQ(callBound(app, "CancelProcessText", Json::array()).value(), Json(nullptr));
  EXPECT_EQ(callBound(app, "CancelProcessText", Json::array({4})).value(), Json(nullptr));
  // A fresh store gives a zoom of 1.0, so the 1.5 read back below can only come from the set call
  // between them.
  EXPECT_EQ(callBound(app, "GetEditorZoom", Json::array()).value(), Json(1.0));
  EXPECT_TRUE(callBound(app, "SetEditorZoom", Json::array({1.5})));
  EXPECT_EQ(callBound(app, "GetEditorZoom", Json::array()).value(), Json(1.5));
}

TEST(Bindings, MalformedCallsFailWithAMessage) {
  TempDir dir;
  // startup is not called here: these calls have to fail on their name or arguments alone, with no
  // shell present.
  App app(*Store::open(dir.path()));
  struct Case {
    const char* method;
    const char* args;
    const char* message;
  };
  // The messages also fix the order of the checks: [{}] fails on the count before its content is
  // looked at, and [{}, null] gets past the empty object to complain about the number. The numeric
  // cases sit at the limits: 4294967296 is 2^32, one more than a hash may be, and
  // 18446744073709551615 does not fit a signed 64-bit integer. The index in a "changes" message
  // counts from 0, so a bad second entry is reported as [1].
  const Case cases[] = {
      {"Nope", "[]", "no such operation: Nope"},
      {"CancelProcessText", "[1, 2]", "CancelProcessText: expected 0 or 1 arguments"},
      {"CancelProcessText", "[\"1\"]", "CancelProcessText: the run must be an integer, not string"},
      {"SetEditorZoom", "[\"big\"]", "SetEditorZoom: the zoom must be a number, not string"},
      {"SaveCurrentBuffer", "[]", "SaveCurrentBuffer: expected 2 arguments, got 0"},
      {"SaveCurrentBuffer", "[\"a\"]", "SaveCurrentBuffer: expected 2 arguments, got 1"},
      {"SaveCurrentBuffer", "[\"a\", 1, 2]", "SaveCurrentBuffer: expected 2 arguments, got 3"},
      {"SaveCurrentBuffer", "[3, 1]", "SaveCurrentBuffer: the argument must be a string, not number"},
      {"SaveCurrentBuffer", "[\"a\", null]", "SaveCurrentBuffer: the save needs a number"},
      {"SaveCurrentBuffer", "[\"a\", \"1\"]",
       "SaveCurrentBuffer: the save's number must be an integer, not string"},
      {"SaveCurrentBuffer", "[\"a\", 1.5]",
       "SaveCurrentBuffer: the save's number must be an integer, not a fraction or out of range"},
      {"SaveBufferChanges", "[{}]", "SaveBufferChanges: expected 2 arguments, got 1"},
      {"SaveBufferChanges", "[[], 1]", "SaveBufferChanges: BufferChanges must be an object, not array"},
      {"SaveBufferChanges", "[{}, null]", "SaveBufferChanges: the save needs a number"},
      {"SaveBufferChanges", "[{}, 1.5]",
       "SaveBufferChanges: the save's number must be an integer, not a fraction or out of range"},
      {"SaveBufferChanges", R"([{"base": "0"}, 1])",
       "SaveBufferChanges: \"base\" must be an integer, not string"},
      {"SaveBufferChanges", R"([{"hash": -1}, 1])",
       "SaveBufferChanges: \"hash\" must be between 0 and 2^32 - 1"},
      {"SaveBufferChanges", R"([{"hash": 4294967296}, 1])",
       "SaveBufferChanges: \"hash\" must be between 0 and 2^32 - 1"},
      {"SaveBufferChanges", R"([{"changes": {}}, 1])",
       "SaveBufferChanges: \"changes\" must be a list, not object"},
      {"SaveBufferChanges", R"([{"changes": [[0, 0, "a"], [1, 1]]}, 1])",
       "SaveBufferChanges: \"changes\"[1] must be [from, to, text], two integers and a string"},
      {"SaveBufferChanges", R"([{"changes": [[0, "1", "a"]]}, 1])",
       "SaveBufferChanges: \"changes\"[0] must be [from, to, text], two integers and a string"},
      {"SaveBufferChanges", R"([{"changes": [[0, 18446744073709551615, "a"]]}, 1])",
       "SaveBufferChanges: \"changes\"[0] must be [from, to, text], two integers and a string"},
      {"ProcessText", "[\"x\"]", "ProcessText: ProcessTextRequest must be an object, not string"},
      {"ProcessText", R"([{"action": "upper-case", "saved": 0}])",
       "ProcessText: \"saved\" needs one span at 0 without its text"},
      {"ProcessText", R"([{"input": [{"text": "a"}], "saved": 0}])",
       "ProcessText: \"saved\" needs one span at 0 without its text"},
      {"ProcessText", R"([{"input": [{"pos": 1}], "saved": 0}])",
       "ProcessText: \"saved\" needs one span at 0 without its text"},
      {"ProcessText", R"([{"input": [{}, {}], "saved": 0}])",
       "ProcessText: \"saved\" needs one span at 0 without its text"},
      {"ProcessText", R"([{"input": [{}], "saved": "0"}])",
       "ProcessText: \"saved\" must be an integer, not string"},
      {"ListProcessors", "{}", "ListProcessors: arguments must be a list"},
  };
  for (const auto& c : cases) {
    auto result = callBound(app, c.method, Json::parse(c.args));
    // Stops the test at a call that unexpectedly succeeds, since the error read on the next line
    // exists only after a failure.
    ASSERT_FALSE(result) << c.method;
    EXPECT_EQ(result.error().message, c.message);
  }
}

// A command on the whole buffer may name the save whose text the store
// holds instead of carrying it; a save the store holds no longer runs
// nothing and answers "mismatch".
TEST(Bindings, ProcessTextRunsOnTheSavedTextItNames) {
  TempDir dir;
  App app(*Store::open(dir.path()));
  InProcessShell shell;
  app.startup(ShellContext{&shell, {}});
  // Builds the argument list: one request object whose single span starts at 0 and has an empty
  // text, the form "saved" requires. The run number comes back in the event, which ties an output
  // to its call.
  const auto named = [](int saved, int run) {
    return Json::array({{{"action", "upper-case"},
                         {"input", Json::parse(R"([{"text": "", "pos": 0, "len": 5}])")},
                         {"run", run},
                         {"saved", saved}}});
  };
  const Json mismatch = {{"mismatch", true}};

  ASSERT_TRUE(callBound(app, "SaveCurrentBuffer", Json::array({"abcde", 1})));
  EXPECT_EQ(callBound(app, "LoadCurrentBuffer", Json::array()).value(), Json("abcde"));
  // The load above made "abcde" save 0, so a request naming 0 finds its text and runs.
  EXPECT_EQ(callBound(app, "ProcessText", named(0, 1)).value(), Json(nullptr));
  ASSERT_TRUE(callBound(app, "SaveCurrentBuffer", Json::array({"hello", 1})));
  // Storing "hello" as save 1 replaced the text known as save 0, so run 2 answers mismatch and
  // sends no event. That is why two events, for runs 1 and 3, are expected from three calls.
  EXPECT_EQ(callBound(app, "ProcessText", named(0, 2)).value(), mismatch);
  EXPECT_EQ(callBound(app, "ProcessText", named(1, 3)).value(), Json(nullptr));
  auto events = shell.takeEvents();
  ASSERT_EQ(events.size(), 2u);
  // The dumps are compared as text, so the order of the keys counts as well as their values.
  EXPECT_EQ(events[0].data.dump(), R"({"output":[{"text":"ABCDE","pos":0,"len":5,"append":false}],"run":1})");
  EXPECT_EQ(events[1].data.dump(), R"({"output":[{"text":"HELLO","pos":0,"len":5,"append":false}],"run":3})");

  // The page's next save names the output of run 3 instead of sending it:
  // taken when its digest is the page's, once; any other run's is refused.
  const auto onOutput = [](int run, const char* changes, std::string_view result) {
    const BufferDigest digest = *digestOf(result);
    return Json{
        {"run", run}, {"changes", Json::parse(changes)}, {"length", digest.length}, {"hash", digest.hash}};
  };
  const Json stored = Json::parse(R"({"superseded":false,"mismatch":false,"message":"","error":false})");
  const Json notStored = Json::parse(R"({"superseded":false,"mismatch":true,"message":"","error":false})");
  // Run 2 ended in a mismatch and produced no output, so there is nothing for this save to start
  // from.
  EXPECT_EQ(callBound(app, "SaveBufferChanges", Json::array({onOutput(2, "[]", "HELLO"), 2})).value(),
            notStored);
  EXPECT_EQ(
      callBound(app, "SaveBufferChanges", Json::array({onOutput(3, R"([[0, 0, "x"]])", "HELLO"), 2})).value(),
      notStored);
  // The refusal before this one, where inserting "x" gives "xHELLO" and not the "HELLO" of the
  // digest, did not use up the output of run 3, so it can still be stored here. Once stored it is
  // spent, and the same request as save 3 is refused.
  EXPECT_EQ(callBound(app, "SaveBufferChanges", Json::array({onOutput(3, "[]", "HELLO"), 2})).value(),
            stored);
  EXPECT_EQ(callBound(app, "SaveBufferChanges", Json::array({onOutput(3, "[]", "HELLO"), 3})).value(),
            notStored);
  EXPECT_EQ(callBound(app, "LoadCurrentBuffer", Json::array()).value(), Json("HELLO"));
  // Number 1 is accepted again only because the load above restarted the numbering; save 2 had
  // been stored before it.
  ASSERT_TRUE(callBound(app, "SaveCurrentBuffer", Json::array({"hello", 1})));
  EXPECT_EQ(callBound(app, "ProcessText", named(1, 3)).value(), Json(nullptr));
  (void)shell.takeEvents();
  // Its changes on it, typed after the output came.
  EXPECT_EQ(callBound(app, "SaveBufferChanges", Json::array({onOutput(3, R"([[5, 5, "?"]])", "HELLO?"), 2}))
                .value(),
            stored);
  EXPECT_EQ(callBound(app, "LoadCurrentBuffer", Json::array()).value(), Json("HELLO?"));
  ASSERT_TRUE(callBound(app, "SaveCurrentBuffer", Json::array({"hello", 1})));

  // Changes make a new text: the one named before them is gone.
  const BufferDigest digest = *digestOf("hello!");
  const Json changes = {{"base", 1},
                        {"changes", Json::parse(R"([[5, 5, "!"]])")},
                        {"length", digest.length},
                        {"hash", digest.hash}};
  ASSERT_TRUE(callBound(app, "SaveBufferChanges", Json::array({changes, 2})));
  // Save 2 has replaced save 1, so naming 1 is a mismatch and only run 5 sends an event. Its span
  // still says a length of 5 while the saved text has six characters; the output is "HELLO!" all
  // the same, so the whole saved text is used.
  EXPECT_EQ(callBound(app, "ProcessText", named(1, 4)).value(), mismatch);
  EXPECT_EQ(callBound(app, "ProcessText", named(2, 5)).value(), Json(nullptr));
  // Earlier events were taken out before this point, so the single one here belongs to run 5.
  events = shell.takeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data["output"][0]["text"], "HELLO!");
}

TEST(Bindings, OpenHelpShowsAKnownTopicAndRefusesTheRest) {
  TempDir dir;
  App app(*Store::open(dir.path()));
  InProcessShell shell;
  // Before the start-up hook there is no shell to show it in.
  auto early = callBound(app, "OpenHelp", Json::array({"tesk"}));
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().message, "OpenHelp: the help cannot be shown while the application is starting");
  app.startup(ShellContext{&shell, {}});

  EXPECT_EQ(callBound(app, "OpenHelp", Json::array({"templates"})).value(), Json(nullptr));
  // The part before "#" selects the reference and the part after it the section; without "#" the
  // section reaches the shell as an empty string, as the checks at the end show.
  EXPECT_EQ(callBound(app, "OpenHelp", Json::array({"commands#lines-keep-substring-matching"})).value(),
            Json(nullptr));
  struct Case {
    const char* args;
    const char* message;
  };
  // "index" fails as an unknown reference, while "tesk#../index.html" names a known one and fails
  // on its section, because dots and slashes are not among the permitted characters.
  const Case refused[] = {
      {"[]", "OpenHelp: expected 1 argument, got 0"},
      {R"(["tesk", "scopes"])", "OpenHelp: expected 1 argument, got 2"},
      {"[3]", "OpenHelp: the argument must be a string, not number"},
      {R"(["index"])", "OpenHelp: no help on \"index\": the references are tesk, templates and commands"},
      {R"(["tesk#../index.html"])",
       "OpenHelp: no section \"../index.html\" in the help: a section is named with a-z, 0-9 and \"-\" (at "
       "most 80 characters)"},
  };
  for (const auto& c : refused) {
    auto result = callBound(app, "OpenHelp", Json::parse(c.args));
    ASSERT_FALSE(result) << c.args;
    EXPECT_EQ(result.error().message, c.message);
  }

  // Only the accepted calls reached the shell, each as it was asked.
  const auto shown = shell.helpShown();
  // Two calls were accepted, so a count of 2 shows that neither the early call nor a refused one
  // was passed on or kept for later.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].document, "templates");
  EXPECT_EQ(shown[0].anchor, "");
  EXPECT_EQ(shown[1].document, "commands");
  EXPECT_EQ(shown[1].anchor, "lines-keep-substring-matching");
  EXPECT_TRUE(shell.events().empty());
}

}  // namespace
}  // namespace app
