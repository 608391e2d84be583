/*
 * Runs user command files through the same catalog, context and interpreter that the host uses.
 * Command text is parsed and merged with the built-in entries into a registry, which the catalog
 * then serves. Tests reach a command by two paths: directly through its registry entry, or from a
 * Tesk script through cmds:run, which finds entries by way of the host's bound context. Both paths
 * turn failures into text, so one string comparison covers output, error position and
 * cancellation. The later tests check the limits on recursion and the ways a running command is
 * stopped.
 */
#include "processors/commands/cmds_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include "processors/commands/catalog.h"
#include "processors/commands/commands_folder.h"
#include "processors/commands/user_command.h"
#include "processors/processors.h"

namespace processors {
namespace {

using namespace std::chrono_literals;

// A host as the application builds it: the built-in registry plus command
// files given as text, a Tesk interpreter for "tesk-each-line" (with cmds
// too), all in the processors' context.
class Commands : public ::testing::Test {
 protected:
  // The catalog starts out with a null registry, so the built-in entries are installed before a
  // test body looks anything up.
  Commands() { setFiles({}); }
  // Pairs with the bind in the initialiser of ctx_. The bound context carries inst_, which was
  // itself built from this host.
  ~Commands() override { host_->unbind(); }

  // Replaces the whole registry: it is rebuilt from the built-in entries on each call, so commands
  // of an earlier call are gone. The paths are only labels for the parser, as the text is given
  // here.
  void setFiles(const std::vector<std::pair<std::string, std::string>>& files,
                const std::vector<std::pair<std::string, std::string>>& bundled = {}) {
    std::vector<std::shared_ptr<const CommandFile>> parsed;
    for (const auto& [name, text] : bundled) {
      // Kept mutable until its source is set, since the registry takes const files. The source is
      // what puts a command under "lib:" instead of "user:".
      CommandFile f = parseCommandFile(name, "/lib/" + name + ".tesk", text);
      f.source = CommandSource::Library;
      parsed.push_back(std::make_shared<const CommandFile>(std::move(f)));
    }
    for (const auto& [name, text] : files) {
      parsed.push_back(
          std::make_shared<const CommandFile>(parseCommandFile(name, "/c/" + name + ".tesk", text)));
    }
    catalog_->replace(withUserCommands(textProcessors(), parsed));
  }
  void setCommands(std::vector<std::shared_ptr<const CommandFile>> files) {
    catalog_->replace(withUserCommands(textProcessors(), files));
  }

  // The entry of the current registry, kept alive with it.
  const TextProcessor& entry(const std::string& key) {
    // The reference returned below points into this registry. Holding it in registry_ keeps the
    // entry valid after the catalog moves on, until registry_ is assigned a different one.
    registry_ = catalog_->current();
    const TextProcessor* p = registry_->find(key);
    if (p == nullptr) throw std::runtime_error("no entry " + key);
    return *p;
  }

  // Runs a user command as the host runs it: its output or "<error: ...>".
  std::string run(const std::string& key, std::string_view text,
                  const std::optional<std::string>& answer = std::nullopt, const Context* ctx = nullptr) {
    return runAnswers(key, text, answer ? std::vector<std::string>{*answer} : std::vector<std::string>{},
                      ctx);
  }
  std::string runAnswers(const std::string& key, std::string_view text,
                         const std::vector<std::string>& answers, const Context* ctx = nullptr) {
    const Context& c = ctx ? *ctx : ctx_;
    const TextProcessor& p = entry(key);
    std::expected<TextFilterResponse, Error> r;
    if (const auto* f = std::get_if<TextFilter>(&p.kind)) {
      r = (*f)(c, text);
    } else {
      const auto& prompted = std::get<FilterWithArg>(p.kind);
      // No answer becomes an empty one here, so a prompted command still runs. cmds:run is
      // stricter and refuses a missing answer, which is why the tests of that refusal go through
      // eval.
      auto prepared = answers.size() <= 1 ? prompted.onConfirm(c, answers.empty() ? "" : answers.front())
                                          : confirmAnswers(prompted, c, answers);
      // A refused answer gets its own prefix, to tell it from a failure of the filter that the
      // answer produced.
      if (!prepared) return "<prompt error: " + prepared.error().message + ">";
      r = (*prepared)(c, text);
    }
    // The cancelled flag picks the prefix, so a test sees whether a run was stopped or failed by
    // itself, whatever the message says.
    if (!r) return std::string(r.error().cancelled ? "<cancelled: " : "<error: ") + r.error().message + ">";
    EXPECT_FALSE(r->append);
    return r->output;
  }

  // A script in the interpreter the application has for "tesk-each-line".
  std::string eval(const std::string& script) {
    // The script gets a fresh Tesk context with its own cancellation. Commands it runs still see
    // the catalog, through the context bound to host_.
    auto v = inst_->evalString(tesk::Context{}, script);
    return v ? tesk::render(*v) : "<error: " + v.error().message() + ">";
  }

  // The order of these members matters: inst_ is built from host_, and the initialiser of ctx_
  // reads catalog_, inst_ and host_, so ctx_ must come after all three.
  std::shared_ptr<Catalog> catalog_ = std::make_shared<Catalog>(nullptr);
  std::shared_ptr<CmdsHost> host_ = std::make_shared<CmdsHost>();
  std::shared_ptr<tesk::Inst> inst_ = std::make_shared<tesk::Inst>(modulesWithCmds(host_));
  Context ctx_ = [this] {
    Context c = withTeskInst(withCatalog(Context{}, catalog_), inst_);
    host_->bind(c);
    return c;
  }();
  std::shared_ptr<const Registry> registry_;
};

TEST_F(Commands, ChainsBuiltInCommands) {
  setFiles({{"tidy",
             "# label: Tidy: Sort, Unique, Join\n"
             "# description: Sorts the lines, drops repeats and joins them with commas.\n"
             "cmds:run join-lines-with-commas (cmds:run unique-lines (cmds:run sort-lines-asc .))\n"}});
  // The label itself contains a colon, so only the first colon of a header line may end its name.
  const TextProcessor& tidy = entry("user:tidy");
  EXPECT_EQ(tidy.label, "Tidy: Sort, Unique, Join");
  EXPECT_EQ(tidy.description, "Sorts the lines, drops repeats and joins them with commas.");
  // The innermost call runs first: sorting gives apple, fig, pear, pear, then the repeat is
  // dropped, then the lines are joined.
  EXPECT_EQ(run("user:tidy", "pear\napple\npear\nfig"), "apple,fig,pear");
  // The same chain from any interpreter of the host.
  EXPECT_EQ(eval(R"(cmds:run join-lines-with-commas (cmds:run sort-lines-desc "a\nc\nb"))"), "c,b,a");
}

TEST_F(Commands, RendersValuesAsTheLineProcessorDoes) {
  setFiles({{"whole", R"(strs:split . ",")"},
            {"lines", "# each-line\nstrs:split . \",\""},
            {"upper", "# each-line\nstrs:to-upper ."},
            {"nothing", "# a comment only\n"},
            {"count", "# each-line\nlen ."}});
  // Without the each-line header the script sees the text once, so the line break stays inside the
  // second element.
  EXPECT_EQ(run("user:whole", "a,b\nc"), "[a b\nc]");
  // With the header each line is split alone. The "\r" is dropped with its line break, and the
  // final break adds no further line.
  EXPECT_EQ(run("user:lines", "a,b\r\nc\n"), "[a b]\n[c]");
  EXPECT_EQ(run("user:upper", ""), "") << "an empty span has no line";
  EXPECT_EQ(run("user:nothing", "x"), "<nil>");
  // The blank line in the middle is still a line, and its length is 0.
  EXPECT_EQ(run("user:count", "ab\n\nxyz"), "2\n0\n3");
}

TEST_F(Commands, PromptedCommandsReadTheAnswer) {
  setFiles({{"wrap", "# prompt: Wrap with\n# each-line\nstrs:join [@answer . @answer] \"\""},
            {"plain", "@answer"}});
  const auto* prompted = std::get_if<FilterWithArg>(&entry("user:wrap").kind);
  ASSERT_NE(prompted, nullptr);
  EXPECT_EQ(prompted->label, "Wrap with");
  EXPECT_EQ(run("user:wrap", "a\nb", "*"), "*a*\n*b*");
  EXPECT_EQ(eval(R"(cmds:run user:wrap "x" "_")"), "_x_");
  // The error quotes the prompt's label, so a script's author learns which question is open.
  EXPECT_EQ(eval(R"(cmds:run user:wrap "x")"),
            "<error: cmds:run: user:wrap asks \"Wrap with\": give the answer as the third argument>");
  // Without a prompt header there is no answer to read.
  EXPECT_EQ(run("user:plain", "x"), "<error: plain.tesk:1:1: unknown pseudo-variable: 'answer'>");
}

TEST_F(Commands, SeveralPromptsAskInTurnAndTheScriptReadsEveryAnswer) {
  setFiles({{"surround",
             "# prompt: Before\n# prompt: After\n# each-line\n"
             "cat @answer . @answers.(1) (len @answers)"},
            {"none", "len @answers"}});
  const auto* prompted = std::get_if<FilterWithArg>(&entry("user:surround").kind);
  ASSERT_NE(prompted, nullptr);
  EXPECT_EQ(questionsOf(*prompted), (std::vector<std::string>{"Before", "After"}));
  // @answer is the first answer and @answers.(1) the second, counted from 0. For the line "a" that
  // gives "<", "a", ">" and the count 2.
  EXPECT_EQ(runAnswers("user:surround", "a\nb", {"<", ">"}), "<a>2\n<b>2");
  EXPECT_EQ(eval(R"x(cmds:run user:surround "x" "(" ")")x"), "(x)2");
  // With one answer of two, the message names the first question left open.
  EXPECT_EQ(
      eval(R"x(cmds:run user:surround "x" "(")x"),
      "<error: cmds:run: user:surround asks 2 questions; \"After\" has no answer: give the answers after "
      "the text, in order>");
  EXPECT_EQ(run("user:none", "x"), "0") << "a command without prompts has no answers";
}

TEST_F(Commands, BundledCommandsAreLibAndAUserFileOfTheSameNameHidesOne) {
  setFiles({{"shout", "strs:to-upper ."}},
           {{"shout", "# label: Shout (bundled)\n."}, {"whisper", "# tags: quiet, lower\nstrs:to-lower ."}});
  registry_ = catalog_->current();
  // The hidden file has no entry at all, so it can't be reached by its "lib:" key either.
  EXPECT_EQ(registry_->find("lib:shout"), nullptr);
  EXPECT_EQ(run("user:shout", "a"), "A");
  EXPECT_EQ(run("lib:whisper", "A"), "a");
  EXPECT_EQ(entry("lib:whisper").tags, (std::vector<std::string>{"quiet", "lower"}));
  EXPECT_EQ(eval(R"(cmds:run lib:whisper "B")"), "b");
}

// Every command of the bundled library runs its own examples: the library
// cannot rot while this passes.
TEST_F(Commands, EveryBundledCommandPassesItsExamples) {
  // Whatever the folder reports while loading becomes a test failure, so a bad file can't go
  // unnoticed.
  CommandsFolder folder(
      SCRIVLET_LIBRARY_DIR, [](const std::string& m) { ADD_FAILURE() << m; }, CommandSource::Library);
  folder.refresh();
  const auto files = folder.commands();
  // Without a lower bound, an empty or wrong folder would let the loop below pass with nothing
  // checked.
  EXPECT_GE(files.size(), 20u);
  setCommands(files);
  for (const auto& file : files) {
    SCOPED_TRACE(file->path);
    EXPECT_FALSE(file->problem);
    EXPECT_FALSE(file->examples.empty()) << "every bundled command shows an example";
    EXPECT_FALSE(file->description.empty());
    // Only the first example is compared. The test for emptiness comes first because front() on an
    // empty vector is undefined.
    EXPECT_EQ(file->prompts.size(), file->examples.empty() ? 0 : file->examples.front().answers.size())
        << "an example answers every question";
    for (const CommandExample& example : file->examples) {
      EXPECT_EQ(runAnswers("lib:" + file->name, example.input, example.answers), example.output)
          << "input: " << example.input;
    }
  }
}

TEST_F(Commands, FailuresNameTheFileLineAndColumn) {
  setFiles({{"missing", "# label: M\n\nstrs:to-upper .\n  no-such-thing ."},
            {"syntax", "# label: S\n(strs:to-upper ."},
            {"failing", "# label: F\ncmds:run unquote ."},
            {"inner", "# each-line\nif (eq . \"b\") { error \"no b here\" } else { . }"},
            {"outer", "x = 1\ncmds:run user:inner ."}});
  EXPECT_EQ(run("user:missing", "x"), "<error: missing.tesk:4:3: unknown command: no-such-thing>");
  const std::string syntax = run("user:syntax", "x");
  EXPECT_TRUE(syntax.starts_with("<error: syntax.tesk:")) << syntax;
  EXPECT_EQ(run("user:failing", "nope"), "<error: failing.tesk:2:1: invalid syntax>");
  // Each file adds its own position, outermost first. 2:17 is where "error" stands in the script
  // of inner, not a place in the text.
  EXPECT_EQ(run("user:outer", "a\nb"), "<error: outer.tesk:2:1: inner.tesk:2:17: no b here>");
  EXPECT_EQ(eval("cmds:run no-such-command x"), "<error: cmds:run: unknown command \"no-such-command\">");
}

TEST_F(Commands, AnalysersGiveTheirMessageAndPromptedBuiltInsTakeTheAnswer) {
  // The text after the last line break counts as a line here, even when empty, so two breaks give
  // 3.
  EXPECT_EQ(eval(R"(cmds:run lines "a\nb\n")"), "Lines = 3");
  EXPECT_EQ(eval(R"(cmds:run template-each-line "a\nb" "<{{.}}>")"), "<a>\n<b>");
  EXPECT_EQ(eval(R"(cmds:run keep-substring-matching "ab\ncd" "c+d")"), "cd");
  EXPECT_EQ(eval(R"(cmds:run tesk-each-line "a\nb" "strs:to-upper .")"), "A\nB");
  EXPECT_EQ(eval(R"(cmds:run template-each-line "a")"),
            "<error: cmds:run: template-each-line asks \"Template\": give the answer as the third "
            "argument>");
}

TEST_F(Commands, ListGivesEveryKeyInTheRegistryOrderThenTheUsersCommands) {
  setFiles({{"tidy", "."}});
  std::string expected = "[";
  // The space after each key also separates the last built-in one from "user:tidy".
  for (const auto& p : textProcessors().entries()) expected += p.key + " ";
  EXPECT_EQ(eval("cmds:list"), expected + "user:tidy]");
}

// The levels of user commands that a failure passed through, as its
// message counts them ("x.tesk:1:1 (N nested cmds:run): ..."); 0 without.
int nestedLevels(const std::string& message) {
  std::smatch m;
  if (!std::regex_search(message, m, std::regex(R"(\((\d+) nested cmds:run\))"))) return 0;
  return std::stoi(m[1]);
}

TEST_F(Commands, RecursionFailsCleanly) {
  setFiles({{"again", "cmds:run user:again ."},
            {"ping", "cmds:run user:pong ."},
            {"pong", "# each-line\ncmds:run user:ping ."}});
  // The chain is named once, then the cause, so a status bar shows it.
  EXPECT_EQ(
      run("user:again", "x"),
      "<error: again.tesk:1:1 (100 nested cmds:run): call depth limit exceeded: user commands call each "
      "other more than 100 levels deep>");
  const std::string pingPong = run("user:ping", "x");
  // The text is a single line, so pong calls ping once and the chain doesn't branch. Calls of both
  // commands count towards the same limit.
  EXPECT_EQ(nestedLevels(pingPong), 100) << pingPong.substr(0, 300);
  // Guards against one prefix per level: a hundred of "ping.tesk:1:1: " alone would take 1500
  // bytes.
  EXPECT_LT(pingPong.size(), 200u) << pingPong.substr(0, 300);
  EXPECT_TRUE(
      pingPong.ends_with("call depth limit exceeded: user commands call each other more than 100 levels "
                         "deep>"))
      << pingPong.substr(0, 300);
  // The host goes on as before.
  setFiles({{"ok", "strs:to-upper ."}});
  EXPECT_EQ(run("user:ok", "x"), "X");
}

// The Tesk calls of a whole chain of user commands come out of one budget:
// a command that recurses deep and then runs itself gets only what its
// caller has left, instead of a fresh limit at each of 100 levels (which
// took gigabytes and minutes before failing).
TEST_F(Commands, NestedCommandsShareOneCallBudget) {
  // Each run of deep nests f from 3000 down to 0, which is 3001 calls, before it starts itself
  // again.
  setFiles({{"deep", "proc f { |n| if (gt $n 0) { f (sub $n 1) } else { cmds:run user:deep . } }\nf 3000"},
            {"shallow", "proc f { |n| if (gt $n 0) { f (sub $n 1) } else { . } }\nf 3000"},
            {"calls-shallow",
             "proc g { |n| if (gt $n 0) { g (sub $n 1) } else { cmds:run user:shallow . } }\ng 3000"}});
  const std::string deep = run("user:deep", "x");
  EXPECT_NE(deep.find("call depth limit exceeded"), std::string::npos) << deep.substr(0, 300);
  // Far below the 100 levels allowed for user commands, so it is the shared budget of Tesk calls
  // that ends this chain.
  EXPECT_LE(nestedLevels(deep), 7) << deep.substr(0, 300);
  // What fits in the budget still runs.
  EXPECT_EQ(run("user:calls-shallow", "x"), "x");
}

TEST_F(Commands, AFileThatCannotRunReportsWhy) {
  // The script "." is valid and would return the text, so the error below can only come from the
  // problem set by hand. It is shown as it stands, with no line or column added.
  auto refused = std::make_shared<CommandFile>(parseCommandFile("big", "/c/big.tesk", "."));
  refused->problem = "/c/big.tesk: the file is larger than 1 MiB; a command file may hold at most 1 MiB";
  catalog_->replace(withUserCommands(textProcessors(), {refused}));
  EXPECT_EQ(run("user:big", "x"),
            "<error: /c/big.tesk: the file is larger than 1 MiB; a command file may hold at most 1 MiB>");
}

TEST_F(Commands, ANewerRunCancelsAnOlderOneAndSoDoesTheHost) {
  setFiles({{"spin", "while { true } { }"}, {"quick", "strs:to-upper ."}});
  // The loop has no end of its own, so only a cancellation can finish this run.
  auto first = std::async(std::launch::async, [this] { return run("user:spin", "x"); });
  std::this_thread::sleep_for(50ms);
  // Shows that the first run is still going before the second starts. Otherwise an early failure
  // could pass for a cancellation.
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(run("user:quick", "x"), "X");
  // The wait has a limit, so a run that isn't stopped is reported as a failure here before get()
  // would block on it.
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(first.get(), "<cancelled: cancelled>");

  // The host's own cancellation (the application quitting) stops a run too.
  const Context quitting = ctx_.withFreshCancellation();
  // The task holds quitting by reference. It is declared before the future, whose destructor waits
  // for the task, so it outlives the run.
  auto second =
      std::async(std::launch::async, [&] { return run("user:spin", "x", std::nullopt, &quitting); });
  std::this_thread::sleep_for(50ms);
  // No newer run is started this time, so the flag of this context is the only thing that can stop
  // the loop.
  quitting.cancel();
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(second.get(), "<cancelled: cancelled>");
}

TEST_F(Commands, ACommandRunFromAScriptStopsWithThatScript) {
  setFiles({{"spin", "while { true } { }"}});
  tesk::Context evaluation;
  // Here the flag belongs to the Tesk evaluation and not to the processors' context, so it has to
  // reach the command through cmds:run.
  auto running = std::async(
      std::launch::async, [&] { return inst_->evalString(evaluation, "cmds:run user:spin x").has_value(); });
  std::this_thread::sleep_for(50ms);
  evaluation.cancel();
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  // False means that the evaluation ended with an error. Its text isn't checked.
  EXPECT_FALSE(running.get());
}

}  // namespace
}  // namespace processors
