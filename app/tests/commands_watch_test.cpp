/*
 * Runs a live CommandsWatch over a temporary directory and checks what the page would see. A test
 * writes command files, polls the service's list until a label appears or goes, then runs the
 * command and looks at the first event the in-process shell caught. The watch reads on its own
 * thread, so a test must wait with listed() before it relies on a file's content.
 */
#include "app/commands_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/in_process_shell.h"
#include "temp_dir.h"

namespace app {
namespace {

using namespace std::chrono_literals;

class CommandsWatchTest : public ::testing::Test {
 protected:
  CommandsWatchTest() { service_.startup(ShellContext{&shell_, {}}); }

  void write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(commands_);
    std::ofstream(commands_ + "/" + name, std::ios::binary) << text;
  }
  // Waits (a few seconds at most) until the page would list the label.
  bool listed(const std::string& label, bool wanted = true) {
    // 500 tries 10ms apart make about five seconds, spent in full only when the wait fails.
    for (int i = 0; i < 500; ++i) {
      bool found = false;
      for (const auto& e : service_.ListProcessors()) found |= e.label == label;
      if (found == wanted) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::size_t changes() {
    std::size_t n = 0;
    for (const auto& e : shell_.events()) n += e.name == "processors-changed";
    return n;
  }
  // The first event's record after running the action on the text.
  Json run(const std::string& action, const std::string& text) {
    // Drops events recorded earlier, such as change notices, so that front() below belongs to this
    // run.
    shell_.takeEvents();
    service_.ProcessText(
        {action, std::vector<TextSpan>{{text, 0, static_cast<std::int64_t>(text.size()), false}}});
    auto events = shell_.takeEvents();
    return events.empty() ? Json() : events.front().data;
  }

  // The order matters: commands_ is built from store_'s path, and service_ is given a pointer to
  // shell_, so shell_ is made before it and destroyed after it.
  TempDir store_;
  std::string commands_ = commandsDirOf(store_.path());
  InProcessShell shell_;
  App service_;
};

TEST_F(CommandsWatchTest, CommandsAddedChangedAndRemovedWhileRunningReachThePage) {
  write("shout.tesk", "# label: Shout\nstrs:to-upper .");
  CommandsWatch watch(commands_, service_, 10ms);
  // Read on the watch's thread as soon as it starts; the page hears of it.
  ASSERT_TRUE(listed("Shout"));
  EXPECT_EQ(run("user:shout", "hey")["output"][0]["text"], "HEY");

  write("tidy.tesk",
        "# label: Tidy: Sort, Unique, Join\n"
        "cmds:run join-lines-with-commas (cmds:run unique-lines (cmds:run sort-lines-asc .))");
  ASSERT_TRUE(listed("Tidy: Sort, Unique, Join"));
  EXPECT_GE(changes(), 1u);
  // Innermost first: sorting gives a, b, b, dropping repeats gives a, b, and joining gives "a,b".
  EXPECT_EQ(run("user:tidy", "b\na\nb")["output"][0]["text"], "a,b");

  write("shout.tesk", "# label: Shout!\nstrs:to-upper .");
  ASSERT_TRUE(listed("Shout!"));
  // The command belongs to its file, so a new label replaces the old entry instead of adding one.
  ASSERT_TRUE(listed("Shout", false));

  std::filesystem::remove(commands_ + "/shout.tesk");
  ASSERT_TRUE(listed("Shout!", false));
  // A command that is gone is an unknown action: nothing is emitted.
  EXPECT_TRUE(run("user:shout", "hey").is_null());

  // Sorted among the built-in ones by label, as the palette shows them.
  const auto list = service_.ListProcessors();
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](auto& a, auto& b) { return a.label < b.label; }));

  watch.stop();
  // Counted after stop(), so notices sent before it are part of the baseline.
  const std::size_t seen = changes();
  write("late.tesk", ".");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(changes(), seen) << "a stopped watch reads nothing";
}

TEST_F(CommandsWatchTest, FailuresShowInTheStatusBarWithTheFileAndLine) {
  write("broken.tesk", "# label: Broken\n\nstrs:to-upper (");
  write("fails.tesk", "# label: Fails\nstrs:to-upper .\nerror \"not today\"");
  CommandsWatch watch(commands_, service_, 10ms);
  ASSERT_TRUE(listed("Broken")) << "a file that does not parse is still listed";
  const Json broken = run("user:broken", "x");
  EXPECT_TRUE(broken["error"].get<bool>());
  EXPECT_TRUE(broken["message"].get<std::string>().starts_with("Error running filter: broken.tesk:3:"))
      << broken.dump();
  const Json fails = run("user:fails", "x");
  EXPECT_EQ(fails["message"], "Error running filter: fails.tesk:3:1: not today");
}

}  // namespace
}  // namespace app
