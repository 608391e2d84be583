/*
 * Exercises the service from the page's side: requests go in through calls such as ProcessText,
 * and the answers are read as the events an in-process shell has collected. A prompted action
 * takes two steps, as the test must deliver a prompt-response carrying the id of the
 * prompt-request before anything runs. Small registries of made-up processors give fixed results,
 * while the Tesk tests use the process's own registry and put long runs on a second thread so that
 * they can be cancelled. Tests of what is remembered build their objects twice on one temporary
 * folder.
 */
#include "app/app.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <new>
#include <stdexcept>
#include <thread>

#include "app/in_process_shell.h"
#include "processors/processors.h"
#include "temp_dir.h"
#include "tesk/inst.h"

namespace app {
namespace {

using processors::Context;
using processors::TextProcessor;

// A copy of a built-in entry.
TextProcessor builtIn(std::string_view key) { return *processors::textProcessors().find(key); }

// A small registry with one processor of each kind.
const processors::Registry& testRegistry() {
  // Built on the first call and kept until the process ends, so it outlives every service a test
  // constructs on it.
  static const processors::Registry registry([] {
    std::vector<TextProcessor> entries;
    // builtIn dereferences what find returns without a check, so a key given here must name an
    // existing entry.
    entries.push_back(builtIn("upper-case"));
    entries.push_back(builtIn("unquote"));
    entries.push_back(builtIn("lines"));
    entries.push_back(TextProcessor{.key = "fails",
                                    .label = "Fails",
                                    .kind = processors::TextAnalyzer([](const Context&, std::string_view) {
                                      return std::expected<std::string, processors::Error>(
                                          processors::fail("no reason"));
                                    })});
    // The true is the append flag, which reaches the page in the span's answer; the prefix filter
    // below sets it to false, so both values are covered.
    entries.push_back(TextProcessor{.key = "append-x",
                                    .label = "Append",
                                    .kind = processors::TextFilter([](const Context&, std::string_view t) {
                                      return std::expected<processors::TextFilterResponse, processors::Error>(
                                          {std::string(t) + "x", true});
                                    })});
    entries.push_back(
        TextProcessor{.key = "prefix",
                      .label = "Prefix…",
                      .kind = processors::FilterWithArg{
                          .label = "Prefix",
                          .onConfirm = [](const Context&, const std::string& answer)
                              -> std::expected<processors::TextFilter, processors::Error> {
                            if (answer == "bad") return processors::fail("bad answer");
                            // The answer is captured by value because the filter is called after
                            // onConfirm has returned, once for each span. The answer "bad" never
                            // gets this far, which gives the tests a failure in the confirming
                            // step itself.
                            return [answer](const Context&, std::string_view text)
                                       -> std::expected<processors::TextFilterResponse, processors::Error> {
                              return processors::TextFilterResponse{answer + std::string(text), false};
                            };
                          }}});
    return entries;
  }());
  return registry;
}

// Polls until the condition holds, for at most five seconds.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The condition is tried before the clock is looked at, so one that comes true during the last
  // sleep still counts even if the deadline has passed by then.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class AppTest : public ::testing::Test {
 protected:
  // Every test starts with an empty folder and a new service, which is why the first prompt of a
  // test can be expected to have the id 1.
  void SetUp() override {
    app_ = std::make_unique<App>(*Store::open(dir_.path()), testRegistry());
    app_->startup(ShellContext{&shell_, {}});
  }

  // Lays the texts out as if one line break stood between them, with positions and lengths in
  // bytes: "ab" and "c" get positions 0 and 3. The last field is true for each span, yet the
  // upper-case answers carry append false, which shows that the answer's flag comes from the
  // filter and not from the request.
  static std::vector<TextSpan> spans(std::initializer_list<std::string> texts) {
    std::vector<TextSpan> list;
    std::int64_t pos = 0;
    for (const auto& t : texts) {
      list.push_back({t, pos, static_cast<std::int64_t>(t.size()), true});
      pos += static_cast<std::int64_t>(t.size()) + 1;
    }
    return list;
  }

  // Gives one line per event, the name and then the JSON, and empties the shell's list. A second
  // call therefore shows only what happened since the first, and a call whose result is dropped
  // just clears the list before the step under test.
  std::string dump() {
    std::string out;
    for (const auto& e : shell_.takeEvents()) out += e.name + " " + e.data.dump() + "\n";
    return out;
  }

  // Members are destroyed in reverse order: the service goes first, while the shell it was started
  // with still exists, and the folder it stores into goes last.
  TempDir dir_;
  InProcessShell shell_;
  std::unique_ptr<App> app_;
};

TEST_F(AppTest, ListsProcessorsByLabelBytes) {
  std::vector<std::string> labels;
  for (const auto& entry : app_->ListProcessors()) labels.push_back(entry.label);
  // The registry was filled in another order (upper-case first, prefix last), so this order can
  // only come from sorting by label.
  EXPECT_EQ(labels, (std::vector<std::string>{"Append", "Fails", "Lines: Count", "Prefix…",
                                              "String: To Upper Case", "String: Unquote"}));
}

TEST_F(AppTest, UnknownActionLogsOnlyALine) {
  ::testing::internal::CaptureStderr();
  app_->ProcessText({"no-such", spans({"a"})});
  const std::string log = ::testing::internal::GetCapturedStderr();
  // Only the end of the line is compared, as the logger puts text of its own before the message.
  // The count of line breaks then shows that nothing else was logged.
  EXPECT_TRUE(log.ends_with(" Unknown filter: [no-such]\n")) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  EXPECT_EQ(dump(), "");
}

TEST_F(AppTest, AnalysisJoinsSpansWithLineBreaksAfterText) {
  // A break is added only once there is text before it. The four spans become "a", an empty line
  // and "b", which is 3 lines; joining them plainly would put a break in front of "a" and give 4.
  app_->ProcessText({"lines", spans({"", "a", "", "b"})});
  EXPECT_EQ(dump(), "set-statusbar-message {\"message\":\"Lines = 3\",\"error\":false}\n");
  // A request without spans is analysed as the empty text, which counts as one line.
  app_->ProcessText({"lines", std::nullopt});
  EXPECT_EQ(dump(), "set-statusbar-message {\"message\":\"Lines = 1\",\"error\":false}\n");
  app_->ProcessText({"fails", spans({"a"})});
  EXPECT_EQ(dump(),
            "set-statusbar-message {\"message\":\"Error running analysis: no reason\",\"error\":true}\n");
}

TEST_F(AppTest, FilterAnswersOneSpanPerInputSpan) {
  app_->ProcessText({"upper-case", spans({"ab", "c"})});
  // The position and length are those of the input span, so that the page knows which range to
  // replace. In the append case below the text "ax" is two bytes long, but its len stays 1.
  EXPECT_EQ(dump(),
            "process-text-response {\"output\":[{\"text\":\"AB\",\"pos\":0,\"len\":2,\"append\":false},"
            "{\"text\":\"C\",\"pos\":3,\"len\":1,\"append\":false}]}\n");
  app_->ProcessText({"append-x", spans({"a"})});
  EXPECT_EQ(dump(),
            "process-text-response {\"output\":[{\"text\":\"ax\",\"pos\":0,\"len\":1,\"append\":true}]}\n");
  // No spans and an empty list of spans are told apart in the answer: the first gives null, the
  // second an empty array.
  app_->ProcessText({"upper-case", std::nullopt});
  EXPECT_EQ(dump(), "process-text-response {\"output\":null}\n");
  app_->ProcessText({"upper-case", std::vector<TextSpan>{}});
  EXPECT_EQ(dump(), "process-text-response {\"output\":[]}\n");
}

TEST_F(AppTest, FirstFilterFailureDropsAllOutput) {
  // The first span would succeed and the second is not a quoted string. The single event expected
  // is the error, so the finished result for the first span is not sent, and the page never has to
  // apply half an answer.
  app_->ProcessText({"unquote", spans({"\"a\"", "bad", "\"c\""})});
  EXPECT_EQ(dump(),
            "set-statusbar-message {\"message\":\"Error running filter: invalid syntax\",\"error\":true}\n");
}

TEST_F(AppTest, PromptedFilterRunsOnTheAnswer) {
  app_->ProcessText({"prefix", spans({"a", "b"})});
  EXPECT_EQ(dump(), "prompt-request {\"label\":\"Prefix\",\"id\":1}\n");
  // The service listens for an answer only while a prompt is pending. The count goes from 1 to 0
  // once the answer has been handled, so listeners do not pile up from one prompt to the next.
  EXPECT_EQ(shell_.listenerCount("prompt-response"), 1u);
  shell_.deliver("prompt-response", {Json("> "), Json(1)});
  EXPECT_EQ(dump(),
            "process-text-response {\"output\":[{\"text\":\"> a\",\"pos\":0,\"len\":1,\"append\":false},"
            "{\"text\":\"> b\",\"pos\":2,\"len\":1,\"append\":false}]}\n");
  EXPECT_EQ(shell_.listenerCount("prompt-response"), 0u);
}

// The id is right here and only the type of the answer is wrong, and that uses the prompt up
// without any message: the well-formed answer sent afterwards finds no listener. An answer with a
// wrong id, by contrast, leaves the prompt waiting.
TEST_F(AppTest, PromptAnswerThatIsNotAStringIsDropped) {
  app_->ProcessText({"prefix", spans({"a"})});
  dump();
  shell_.deliver("prompt-response", {Json(42), Json(1)});
  EXPECT_EQ(shell_.listenerCount("prompt-response"), 0u);
  shell_.deliver("prompt-response", {Json("late"), Json(1)});
  EXPECT_EQ(dump(), "");
}

// The failure comes from onConfirm, before there is a filter to run, but the page gets the same
// wording as for a filter that failed on the text.
TEST_F(AppTest, FailingOnConfirmUsesFilterWording) {
  app_->ProcessText({"prefix", spans({"a"})});
  dump();
  shell_.deliver("prompt-response", {Json("bad"), Json(1)});
  EXPECT_EQ(dump(),
            "set-statusbar-message {\"message\":\"Error running filter: bad answer\",\"error\":true}\n");
}

TEST_F(AppTest, AnAnswerCountsOnlyForThePromptWhoseIdItCarries) {
  app_->ProcessText({"prefix", spans({"old"})});
  app_->ProcessText({"prefix", spans({"new"})});
  EXPECT_EQ(dump(),
            "prompt-request {\"label\":\"Prefix\",\"id\":1}\n"
            "prompt-request {\"label\":\"Prefix\",\"id\":2}\n");
  // Answers that are not for the pending prompt: the one it replaced (the
  // page answered it just before the new question came), and answers
  // with no id or a malformed one. None runs either request, and the
  // pending prompt still waits.
  const std::vector<std::vector<Json>> strayAnswers = {
      {Json("1:"), Json(1)},   {Json("x:")},          {Json("x:"), Json("2")},
      {Json("x:"), Json(2.0)}, {Json("x:"), Json(3)},
  };
  for (const auto& answer : strayAnswers) {
    shell_.deliver("prompt-response", answer);
    EXPECT_EQ(dump(), "") << Json(answer).dump();
    EXPECT_EQ(shell_.listenerCount("prompt-response"), 1u) << Json(answer).dump();
  }
  shell_.deliver("prompt-response", {Json("2:"), Json(2)});
  EXPECT_EQ(
      dump(),
      "process-text-response {\"output\":[{\"text\":\"2:new\",\"pos\":0,\"len\":3,\"append\":false}]}\n");
  // Answered: a second answer with the same id finds nothing waiting.
  shell_.deliver("prompt-response", {Json("again:"), Json(2)});
  EXPECT_EQ(dump(), "");
  EXPECT_EQ(shell_.listenerCount("prompt-response"), 0u);
}

// The trigger only sends the name of the action to the page and runs nothing itself. The page
// holds the text, so it has to come back with a ProcessText request.
TEST_F(AppTest, TriggerAsksThePageToRun) {
  app_->TriggerTextProcess("upper-case");
  EXPECT_EQ(dump(), "request-text-process {\"action\":\"upper-case\"}\n");
}

TEST_F(AppTest, BufferPassesThroughTheStore) {
  // Saved without a sequence number and without a load before it. The carriage return has to
  // survive, as the buffer is kept byte for byte.
  auto saved = app_->SaveCurrentBuffer("kept\r\n");
  ASSERT_TRUE(saved);
  // The text is compared as a whole, so the order of the keys is fixed along with their values.
  EXPECT_EQ(toJson(std::move(*saved)).dump(),
            R"({"superseded":false,"mismatch":false,"message":"","error":false})");
  EXPECT_EQ(*app_->LoadCurrentBuffer(), "kept\r\n");
}

TEST_F(AppTest, AnOlderSaveArrivingLateIsSupersededNotWritten) {
  ASSERT_TRUE(app_->LoadCurrentBuffer());
  // The page sent its timer's save (1) before the save after a command
  // (2), but each runs on a worker of its own and 2 reached the store first.
  auto newer = app_->SaveCurrentBuffer("after the command", 2);
  // Being superseded is not a failure: the call still returns a value, with a flag that says the
  // text was not written.
  auto older = app_->SaveCurrentBuffer("before the command", 1);
  ASSERT_TRUE(newer && older);
  EXPECT_FALSE(newer->superseded);
  EXPECT_TRUE(older->superseded);
  EXPECT_EQ(*app_->LoadCurrentBuffer(), "after the command");
}

TEST_F(AppTest, SavesAfterAFailedLoadGoToARecoveryFile) {
  // A directory in the buffer's place makes the load fail, where a missing file would simply read
  // as the empty text. After that failure the service does not know what the buffer held, so a
  // save must not replace it.
  std::filesystem::create_directory(dir_.path() + "/00.buffer");
  auto loaded = app_->LoadCurrentBuffer();
  ASSERT_FALSE(loaded);
  auto saved = app_->SaveCurrentBuffer("typed", 1);
  ASSERT_TRUE(saved) << saved.error().message;
  // The save did succeed, so there is a value and not an error; the error flag inside it makes the
  // message with the recovery file's name stand out to the user.
  EXPECT_TRUE(saved->error);
  EXPECT_NE(saved->message.find("00.buffer.recovered"), std::string::npos) << saved->message;
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() + "/00.buffer"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.path() + "/00.buffer.recovered"));
}

// Processors that throw instead of failing: the request fails, the process
// goes on.
const processors::Registry& throwingRegistry() {
  // The four processors throw at different points: in a filter, in an analyser, in onConfirm, and
  // in the filter that onConfirm returned. The plain upper-case entry is there to show afterwards
  // that the service still works.
  static const processors::Registry registry([] {
    std::vector<TextProcessor> entries;
    entries.push_back(TextProcessor{
        .key = "filter-oom",
        .label = "A",
        .kind = processors::TextFilter(
            [](const Context&,
               std::string_view) -> std::expected<processors::TextFilterResponse, processors::Error> {
              throw std::bad_alloc();
            })});
    entries.push_back(TextProcessor{
        .key = "analysis-throws",
        .label = "B",
        .kind = processors::TextAnalyzer(
            [](const Context&, std::string_view) -> std::expected<std::string, processors::Error> {
              throw std::runtime_error("the analyser broke");
            })});
    entries.push_back(TextProcessor{
        .key = "confirm-oom",
        .label = "C",
        .kind = processors::FilterWithArg{
            .label = "Answer",
            .onConfirm = [](const Context&, const std::string&)
                -> std::expected<processors::TextFilter, processors::Error> { throw std::bad_alloc(); }}});
    entries.push_back(TextProcessor{
        .key = "prompted-filter-throws",
        .label = "D",
        .kind = processors::FilterWithArg{
            .label = "Answer",
            .onConfirm = [](const Context&,
                            const std::string&) -> std::expected<processors::TextFilter, processors::Error> {
              // An int is not a std::exception, so there is no text to take from it; this reaches
              // the last catch of the barrier, which answers "unknown error".
              return [](const Context&, std::string_view)
                         -> std::expected<processors::TextFilterResponse, processors::Error> { throw 42; };
            }}});
    entries.push_back(builtIn("upper-case"));
    return entries;
  }());
  return registry;
}

TEST(AppBarrier, AThrowingProcessorFailsItsRequestOnly) {
  TempDir dir;
  InProcessShell shell;
  App app(*Store::open(dir.path()), throwingRegistry());
  app.startup(ShellContext{&shell, {}});
  struct Case {
    const char* action;
    bool prompted;
    const char* message;
  };
  const Case cases[] = {
      {"filter-oom", false, "Error running filter: out of memory"},
      {"analysis-throws", false, "Error running analysis: the analyser broke"},
      {"confirm-oom", true, "Error running filter: out of memory"},
      {"prompted-filter-throws", true, "Error running filter: unknown error"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    // Standard error is captured anew for each case, so the log examined below belongs to this
    // request alone.
    app.ProcessText({c.action, std::vector<TextSpan>{{"text", 0, 4, false}}});
    if (c.prompted) {
      auto asked = shell.takeEvents();
      ASSERT_EQ(asked.size(), 1u) << c.action;
      // The id is read from the event because it keeps counting: the second prompted case does not
      // get the same number as the first.
      shell.deliver("prompt-response", {Json("answer"), asked.front().data["id"]});
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    // For a prompted case the prompt itself was taken above, so exactly one event, the error, may
    // be left in either kind of case.
    const auto events = shell.takeEvents();
    ASSERT_EQ(events.size(), 1u) << c.action;
    EXPECT_EQ(events[0].name, "set-statusbar-message");
    EXPECT_EQ(events[0].data, Json({{"message", c.message}, {"error", true}})) << c.action;
    // The failure is in the log, naming the request.
    EXPECT_NE(log.find(std::string(c.action) + " failed: "), std::string::npos) << log;
  }
  // The service goes on serving.
  app.ProcessText({"upper-case", std::vector<TextSpan>{{"ok", 0, 2, false}}});
  EXPECT_EQ(shell.takeEvents().at(0).data["output"][0]["text"], "OK");
}

// The service with the process's registry, as scrivlet-cli and the window
// use it.
class AppTeskTest : public ::testing::Test {
 protected:
  // The same shellValues_ is handed to startup and kept in the fixture, so that a test can cancel
  // it as the window shell does on quitting.
  void SetUp() override {
    app_ = App::create(*Store::open(dir_.path()));
    app_->startup(ShellContext{&shell_, shellValues_});
  }

  // Asks for "tesk-each-line" on the texts and answers the prompt; returns
  // the events that followed the answer.
  std::string runTesk(const std::string& answer, std::initializer_list<std::string> texts) {
    // Positions are laid out as in AppTest::spans, one byte being left for the break between two
    // texts.
    std::vector<TextSpan> spans;
    std::int64_t pos = 0;
    for (const auto& t : texts) {
      spans.push_back({t, pos, static_cast<std::int64_t>(t.size()), false});
      pos += static_cast<std::int64_t>(t.size()) + 1;
    }
    app_->ProcessText({"tesk-each-line", std::move(spans)});
    auto events = shell_.takeEvents();
    // These are EXPECT checks because gtest's ASSERT macros return without a value, which a
    // function returning a string does not allow.
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().name, "prompt-request");
    EXPECT_EQ(events.front().data["label"], "Tesk Expression");
    shell_.deliver("prompt-response", {Json(answer), events.front().data["id"]});
    std::string out;
    for (const auto& e : shell_.takeEvents()) out += e.name + " " + e.data.dump() + "\n";
    return out;
  }

  TempDir dir_;
  InProcessShell shell_;
  processors::Context shellValues_;
  std::unique_ptr<App> app_;
};

TEST_F(AppTeskTest, RewritesEachLineOfEachSpan) {
  // The break that ends the first text is not in the output, but len stays 6, the size of the
  // input in bytes. The next span therefore starts at 7, and its len is 2 because "é" takes two
  // bytes in UTF-8.
  EXPECT_EQ(runTesk("strs:to-upper .", {"ab\ncd\n", "é"}),
            "process-text-response {\"output\":[{\"text\":\"AB\\nCD\",\"pos\":0,\"len\":6,\"append\":false},"
            "{\"text\":\"É\",\"pos\":7,\"len\":2,\"append\":false}]}\n");
  EXPECT_EQ(runTesk("no-such .", {"a"}),
            "set-statusbar-message {\"message\":\"Error running filter: unknown command: "
            "no-such\",\"error\":true}\n");
}

TEST_F(AppTeskTest, TheInterpreterHasTheNineModules) {
  const char* commands[] = {
      "csv:each-record", "fns:ident",       "fns:uni",          "fs:lines",         "itrs:from",
      "itrs:tap",        "itrs:to-list",    "lists:append",     "lists:first",      "lists:batch",
      "lists:uniq",      "lists:sublist",   "log:puts",         "os:env",           "os:exec",
      "strs:to-upper",   "strs:to-lower",   "strs:trim",        "strs:split",       "strs:join",
      "strs:has-prefix", "strs:has-suffix", "strs:trim-prefix", "strs:trim-suffix", "strs:substr",
      "strs:replace",    "time:from-unix",  "time:to-unix",     "time:now",         "time:sleep"};
  tesk::Inst& inst = *app_->teskInst();
  for (const char* name : commands) {
    // Binding a name as a callable fails for a command that does not exist.
    auto r = inst.evalString(tesk::Context{}, std::string("fns:ident ") + name);
    EXPECT_TRUE(r) << name << ": " << r.error().message();
  }
  // The bare name without its module must fail; this also shows that the check above can tell a
  // missing command from an existing one.
  EXPECT_FALSE(inst.evalString(tesk::Context{}, "fns:ident to-upper"));
}

TEST_F(AppTeskTest, LogPutsWritesToTheProcessLog) {
  ::testing::internal::CaptureStderr();
  // The command gives back nothing, and that nil is what replaces the line, printed as "<nil>".
  // The line itself is to be found in the log.
  EXPECT_EQ(
      runTesk("log:puts \"line \" .", {"x"}),
      "process-text-response {\"output\":[{\"text\":\"<nil>\",\"pos\":0,\"len\":1,\"append\":false}]}\n");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.ends_with(" line x\n")) << log;
}

TEST_F(AppTeskTest, ANewerRequestCancelsARunawayOne) {
  // The runaway leaves a mark once it runs: the newer request must come
  // after it, or it would be the older one.
  const std::string started = dir_.path() + "/started";
  const std::string runaway = "os:exec touch \"" + started + "\"; while 1 { }";
  app_->ProcessText({"tesk-each-line", std::vector<TextSpan>{{"a", 0, 1, false}}});
  // Delivering an answer runs the filter on the calling thread and returns when it ends, so a
  // runaway needs a thread of its own to leave the test free to act.
  auto running = std::async(std::launch::async, [this, &runaway] {
    shell_.deliver("prompt-response", {Json(runaway), Json(1)});
  });
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(started); }));
  // Drops the first prompt, so that only what follows the start of the runaway is compared below.
  shell_.takeEvents();
  app_->ProcessText({"tesk-each-line", std::vector<TextSpan>{{"b", 0, 1, false}}});
  shell_.deliver("prompt-response", {Json("strs:to-upper ."), Json(2)});
  ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  std::vector<std::string> events;
  for (const auto& e : shell_.takeEvents()) events.push_back(e.name + " " + e.data.dump());
  // The two runs end on different threads and their events may come in either order; sorting makes
  // the comparison independent of that.
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events,
            (std::vector<std::string>{
                "process-text-response {\"output\":[{\"text\":\"B\",\"pos\":0,\"len\":1,\"append\":false}]}",
                // The runaway's answer is not offered again: it never finished.
                "prompt-request {\"label\":\"Tesk Expression\",\"id\":2,"
                "\"hint\":\"The line is `.`; try: strs:to-upper .\"}",
                "set-statusbar-message {\"message\":\"Cancelled: Lines: Tesk\u2026 (a newer run "
                "started)\",\"error\":false}",
            }));
}

TEST_F(AppTeskTest, QuittingCancelsWhatRuns) {
  app_->ProcessText({"tesk-each-line", std::vector<TextSpan>{{"a", 0, 1, false}}});
  auto runaway = std::async(std::launch::async, [this] {
    // The sleep is far longer than the wait below, so ending in time proves that the cancel
    // interrupts a command that is blocked, and not only one that is looping.
    shell_.deliver("prompt-response", {Json("time:sleep 600"), Json(1)});
  });
  // What the window shell does when its loop ends, whether or not the run
  // has started.
  shellValues_.cancel();
  ASSERT_EQ(runaway.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The prompt is still first in the list, hence back(). The message names no newer run, and there
  // is no run key because the request had no number.
  EXPECT_EQ(shell_.takeEvents().back().data.dump(),
            "{\"message\":\"Cancelled: Lines: Tesk\u2026\",\"error\":false}");
}

TEST_F(AppTeskTest, TheRunsNumberComesBackAndCancellingItEndsItAsCancelled) {
  ProcessTextRequest request{"tesk-each-line", std::vector<TextSpan>{{"a", 0, 1, false}}, 7};
  app_->ProcessText(request);
  EXPECT_EQ(shell_.takeEvents().front().data["run"], 7);
  auto runaway = std::async(std::launch::async, [this] {
    shell_.deliver("prompt-response", {Json("while 1 { }"), Json(1)});
  });
  // Another run's number, and then the run's own, whether or not it has
  // started.
  app_->CancelProcessText(8);
  // The script cannot end by itself, so a result within this tenth of a second would mean that
  // cancelling run 8 had stopped run 7.
  EXPECT_EQ(runaway.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  app_->CancelProcessText(7);
  ASSERT_EQ(runaway.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(shell_.takeEvents().back().data.dump(),
            "{\"message\":\"Cancelled: Lines: Tesk\u2026\",\"error\":false,\"run\":7}");
  // The interpreter serves the next run, whose number comes back too.
  app_->ProcessText({"tesk-each-line", std::vector<TextSpan>{{"b", 0, 1, false}}, 9});
  // Clears the prompt of run 9; the answer that follows is delivered on this thread, as this
  // script ends by itself.
  shell_.takeEvents();
  shell_.deliver("prompt-response", {Json("strs:to-upper ."), Json(2)});
  EXPECT_EQ(shell_.takeEvents().back().data.dump(),
            "{\"output\":[{\"text\":\"B\",\"pos\":0,\"len\":1,\"append\":false}],\"run\":9}");
}

// The request has the number 1 and the cancel has none. Nothing waits for the run to start, so the
// cancel may arrive on either side of the answer.
TEST_F(AppTeskTest, CancellingWithoutANumberCancelsEveryRun) {
  app_->ProcessText({"tesk-each-line", std::vector<TextSpan>{{"a", 0, 1, false}}, 1});
  auto runaway = std::async(std::launch::async, [this] {
    shell_.deliver("prompt-response", {Json("time:sleep 600"), Json(1)});
  });
  app_->CancelProcessText(std::nullopt);
  ASSERT_EQ(runaway.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(shell_.takeEvents().back().data["message"], "Cancelled: Lines: Tesk\u2026");
}

TEST_F(AppTeskTest, ACancelThatOvertakesThePromptsAnswerStillReachesTheRun) {
  // The page sends the answer and, at once, the cancel; each goes to a
  // worker of its own, and the cancel may be handled first.
  const std::string cancelled = "{\"message\":\"Cancelled: Lines: Tesk\u2026\",\"error\":false,\"run\":7}";
  const std::string ran = "{\"output\":[{\"text\":\"A\",\"pos\":0,\"len\":1,\"append\":false}],\"run\":7}";
  struct Case {
    const char* what;
    std::optional<std::int64_t> cancel;
    bool reloadBetween;  // the cancel came from the page before it loaded again
    const char* answer;
    std::string last;
  };
  // Each case uses the number 7 again. A cancel that outlived its own case would end the third one
  // as cancelled, and there the text is expected to be processed. The scripts that are to be
  // cancelled never end by themselves, so a plain success cannot be mistaken for a cancel.
  const Case cases[] = {
      {"its number", 7, false, "while 1 { }", cancelled},
      {"every run", std::nullopt, false, "while 1 { }", cancelled},
      {"another run's number", 8, false, "strs:to-upper .", ran},
      {"its number, from the page before a load", 7, true, "strs:to-upper .", ran},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading the buffer marks a new page, whose run numbers may repeat those of the old one. A
    // cancel of 7 sent before the load must not touch the 7 that comes after it.
    if (c.reloadBetween) {
      app_->CancelProcessText(c.cancel);
      ASSERT_TRUE(app_->LoadCurrentBuffer());
    }
    app_->ProcessText({"tesk-each-line", std::vector<TextSpan>{{"a", 0, 1, false}}, 7});
    const Json id = shell_.takeEvents().at(0).data["id"];
    // Sent while the prompt is open and before the answer is delivered, so the cancel is sure to
    // come first and has to be remembered until the run starts.
    if (!c.reloadBetween) app_->CancelProcessText(c.cancel);
    auto answered = std::async(std::launch::async, [&] {
      shell_.deliver("prompt-response", {Json(c.answer), id});
    });
    const bool ended = answered.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!ended) app_->CancelProcessText(std::nullopt);  // the cancel was lost: stop the runaway
    // Waited for before the assertion can leave the loop, as the thread uses c and id by
    // reference. This is also why a lost cancel is made good above: the wait would otherwise never
    // end.
    answered.wait();
    ASSERT_TRUE(ended);
    EXPECT_EQ(shell_.takeEvents().back().data.dump(), c.last);
  }
}

TEST_F(AppTeskTest, APreviewRunsTheRealCodeButNothingWithSideEffects) {
  const std::string marker = dir_.path() + "/touched";
  struct Case {
    std::string action, answer, text;
    std::string output, error;
  };
  // A case has either an output or an error, and the other is empty. The refused commands come
  // back with a message at once, so the sleep of 600 seconds does not hold up the test. The "loud"
  // that echo prints does not become part of the output; only the value of the last command does.
  const Case cases[] = {
      {"tesk-each-line", "strs:to-upper .", "ab\ncd", "AB\nCD", ""},
      {"tesk-each-line", "echo loud; strs:trim .", " a ", "a", ""},
      {"tesk-each-line", "os:exec touch \"" + marker + "\"", "a", "",
       "No preview: os: commands can change things; Enter runs the answer"},
      {"tesk-each-line", "time:sleep 600", "a", "",
       "No preview: time: commands can change things; Enter runs the answer"},
      {"tesk-each-line", "leaked = \"yes\"", "a", "yes", ""},
      {"template-each-line", "<{{.}}>", "a\nb", "<a>\n<b>", ""},
      {"keep-substring-matching", "[0-9]+", "a1\nb", "1", ""},
      {"upper-case", "x", "a", "", "No preview: upper-case asks no question"},
  };
  for (const auto& c : cases) {
    const PreviewOutcome outcome = app_->PreviewText(c.action, c.answer, c.text, std::nullopt);
    EXPECT_EQ(outcome.output, c.output) << c.answer;
    EXPECT_EQ(outcome.error, c.error) << c.answer;
  }
  // Only the presence of an error is checked for the broken template, not its wording.
  EXPECT_FALSE(app_->PreviewText("template-each-line", "{{", "a", std::nullopt).error.empty());
  // The os:exec preview would have created this file had it run.
  EXPECT_FALSE(std::filesystem::exists(marker));
  // What a preview defined is gone: the real interpreter never saw it.
  EXPECT_EQ(
      runTesk("$leaked", {"a"}),
      "process-text-response {\"output\":[{\"text\":\"<nil>\",\"pos\":0,\"len\":1,\"append\":false}]}\n");
  // An event sent by one of the previews would have shown up earlier, as runTesk expects the
  // prompt to be the only event waiting.
  EXPECT_TRUE(shell_.takeEvents().empty());
}

TEST_F(AppTeskTest, APreviewIsCancelledByItsNumber) {
  auto endless = std::async(std::launch::async,
                            [this] { return app_->PreviewText("tesk-each-line", "while 1 { }", "a", 3); });
  // The preview may not have begun when this is called, so a cancel has to be effective before the
  // start as well. Previews take the same numbers as runs and are cancelled by the same call.
  app_->CancelProcessText(3);
  ASSERT_EQ(endless.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // A cancelled preview says so in its outcome, since there is no event that could tell the page.
  EXPECT_TRUE(endless.get().cancelled);
}

TEST(AppPromptHistory, AnswersComeBackNewestFirstWithoutRepeatsAndOutliveTheService) {
  TempDir dir;
  InProcessShell shell;
  // Returns the data of the prompt, which was built before this answer was given: the history in
  // it holds the earlier answers only.
  const auto askAndAnswer = [&](App& app, const std::string& answer) {
    app.ProcessText({"prefix", std::vector<TextSpan>{{"x", 0, 1, false}}});
    const auto asked = shell.takeEvents();
    shell.deliver("prompt-response", {Json(answer), asked.front().data["id"]});
    shell.takeEvents();
    return asked.front().data;
  };
  {
    App app(*Store::open(dir.path()), testRegistry());
    app.startup(ShellContext{&shell, {}});
    // With nothing remembered the key is left out altogether, rather than sent as an empty list.
    EXPECT_FALSE(askAndAnswer(app, "a").contains("history"));
    for (int i = 0; i < 25; ++i) askAndAnswer(app, fmt::format("n{}", i));
    askAndAnswer(app, "a");
    askAndAnswer(app, "n24");
  }
  // The first service is gone when this one opens the same folder, so the history can only have
  // come from disk.
  App again(*Store::open(dir.path()), testRegistry());
  again.startup(ShellContext{&shell, {}});
  const Json history = askAndAnswer(again, "z")["history"];
  ASSERT_EQ(history.size(), App::kMaxAnswers);
  // The repeated "n24" and "a" moved to the front instead of appearing twice. From there the entry
  // at index i is n(25-i), so the twentieth and last, at index 19, is n6, and the older answers
  // have fallen off.
  EXPECT_EQ(history[0], "n24");
  EXPECT_EQ(history[1], "a");
  EXPECT_EQ(history[2], "n23");
  EXPECT_EQ(history.back(), "n6");
}

TEST(AppPromptHistory, OnlyAnswersThatWorkedAreKept) {
  TempDir dir;
  InProcessShell shell;
  App app(*Store::open(dir.path()), testRegistry());
  app.startup(ShellContext{&shell, {}});
  const auto askAndAnswer = [&](const std::string& answer) {
    app.ProcessText({"prefix", std::vector<TextSpan>{{"x", 0, 1, false}}});
    const auto asked = shell.takeEvents();
    shell.deliver("prompt-response", {Json(answer), asked.front().data["id"]});
    shell.takeEvents();
    // The first prompt has no history key, hence the default of an empty array.
    return asked.front().data.value("history", Json::array());
  };
  askAndAnswer("good");
  // onConfirm refuses this answer, so it must be missing from the list that the next prompt
  // offers.
  askAndAnswer("bad");
  EXPECT_EQ(askAndAnswer("z"), Json::array({"good"}));
}

TEST(AppPromptHistory, ADamagedFileIsIgnoredAndReplaced) {
  // One file that does not parse, one whose top level is not an object, and one whose entries have
  // the wrong types.
  for (const char* damaged : {"{not json", "[1,2]", R"({"prefix": "not a list", "other": [1, "b"]})"}) {
    TempDir dir;
    writeFile(dir.path() + "/answers.json", damaged);
    auto store = *Store::open(dir.path());
    {
      // The list refers to files, so it is declared second and destroyed first. Leaving the block
      // ends both, and the second pair below has to read the file again.
      StateFiles files(&store);
      RecentLists history(files, "answers.json", App::kMaxAnswers);
      EXPECT_TRUE(history.list("prefix").empty()) << damaged;
      history.remember("prefix", "p");
    }
    StateFiles files(&store);
    RecentLists reread(files, "answers.json", App::kMaxAnswers);
    EXPECT_EQ(reread.list("prefix"), std::vector<std::string>{"p"}) << damaged;
  }
}

TEST(AppRecentCommands, TheLastFiveKnownCommandsRunAreKeptTheMostRecentFirst) {
  TempDir dir;
  InProcessShell shell;
  {
    App app(*Store::open(dir.path()), testRegistry());
    app.startup(ShellContext{&shell, {}});
    EXPECT_TRUE(app.ListRecentCommands().empty());
    // The unknown name is not recorded, whereas "fails" counts although its analysis fails, and
    // "prefix" although its prompt is never answered. Running "lines" again moves it to the front,
    // and "upper-case", the oldest of six, drops out.
    for (const char* key :
         {"upper-case", "lines", "no-such-command", "fails", "append-x", "unquote", "prefix", "lines"}) {
      app.ProcessText({key, std::vector<TextSpan>{{"x", 0, 1, false}}});
    }
  }
  App again(*Store::open(dir.path()), testRegistry());
  EXPECT_EQ(again.ListRecentCommands(),
            (std::vector<std::string>{"lines", "prefix", "unquote", "append-x", "fails"}));
}

TEST(AppWindowState, SizeAndZoomAreKeptAndADamagedFileGivesTheDefaults) {
  TempDir dir;
  auto store = *Store::open(dir.path());
  StateFiles files(&store);
  {
    WindowState state(files);
    // With no file in the folder yet, these are the built-in defaults.
    EXPECT_EQ(state.geometry().width, 800);
    EXPECT_EQ(state.zoom(), 1.0);
    state.setGeometry({1024, 700, true});
    state.setZoom(9.0);  // out of range: the largest zoom
  }
  WindowState kept(files);
  EXPECT_EQ(kept.geometry().width, 1024);
  EXPECT_EQ(kept.geometry().height, 700);
  EXPECT_TRUE(kept.geometry().maximized);
  EXPECT_EQ(kept.zoom(), WindowState::kMaxZoom);

  struct Case {
    const char* file;
    int width;
    double zoom;
  };
  // The first file is not JSON at all. In the others each bad field falls back alone: 50 is below
  // the smallest side, "tall" is not a number, 1e9 is read as a float and not an integer, and a
  // maximized of 1 is not a boolean. The good zoom of 2 and width of 900 next to them are kept.
  const Case cases[] = {
      {"garbage", 800, 1.0},
      {R"({"width": 50, "height": "tall", "zoom": -1})", 800, 1.0},
      {R"({"width": 1e9, "zoom": 2})", 800, 2.0},
      {R"({"width": 900, "zoom": null, "maximized": 1})", 900, 1.0},
  };
  for (const auto& c : cases) {
    // Comes before the write, because a save of the earlier state that was still pending could
    // otherwise replace the file this case puts there.
    files.flush();
    writeFile(dir.path() + "/" + WindowState::kFileName, c.file);
    WindowState state(files);
    EXPECT_EQ(state.geometry().width, c.width) << c.file;
    EXPECT_EQ(state.geometry().height, 600) << c.file;
    EXPECT_FALSE(state.geometry().maximized) << c.file;
    EXPECT_EQ(state.zoom(), c.zoom) << c.file;
  }
}

// The listing (what the palette and `scrivlet-cli list` show) is the
// registry, entry for entry, sorted by label.
TEST(AppRegistry, ListsTheProcessRegistryByLabel) {
  TempDir dir;
  App app(*Store::open(dir.path()));
  const auto list = app.ListProcessors();
  const auto entries = processors::textProcessors().entries();
  ASSERT_EQ(list.size(), entries.size());
  // The comparison is strict, so two entries with the same label fail here as well.
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].label, list[i].label);
  for (const auto& listed : list) {
    const processors::TextProcessor* p = processors::textProcessors().find(listed.name);
    ASSERT_NE(p, nullptr) << listed.name;
    EXPECT_EQ(listed.label, p->label);
    EXPECT_EQ(listed.kind, processors::kindName(p->kind));
    EXPECT_EQ(listed.description, p->description);
    EXPECT_EQ(listed.reference, "commands#" + p->section);
    const auto* prompted = std::get_if<processors::FilterWithArg>(&p->kind);
    // An entry that asks no question has no reference for its answer, and the listing must then
    // show an empty one.
    EXPECT_EQ(listed.answerReference, prompted ? prompted->answerReference : "") << listed.name;
  }
}

}  // namespace
}  // namespace app
