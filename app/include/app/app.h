#pragma once

// The service object bound to the page. The page calls its operations; it
// answers processing requests only through events:
//
//   "process-text-response"  the rewritten spans
//   "set-statusbar-message"  an analysis result or a failure
//   "prompt-request"         a question for a prompted processor, with its id
//   "request-text-process"   asks the page to run a processor itself
//   "processors-changed"     the list of processors changed (the user's
//                            commands did): the page lists them again
//
// and it listens for "prompt-response", the answer to a prompt: the text,
// then the id of the prompt it answers.
//
// A processor that fails, or throws, never fails the call: the page hears
// of it through "set-statusbar-message". A request that carries the page's
// run number gets it back in each of these records that concerns it. A run
// can be cancelled while it goes (CancelProcessText); it then ends with the
// message "Cancelled: <label>", followed by the reason in parentheses when
// another run took its place, and not as an error.
//
// Threads: every operation may run on its own thread at the same time as
// others. The start-up hook stores the shell context once, before the page
// is loaded. The state that operations change is each guarded where it is
// kept: the buffer store, the runs in flight (runs.h), the prompted
// commands' last answers and the commands run last (recent_lists.h), the
// zoom (window_state.h), the offered processors (catalog.h) and the
// pending prompt's id (atomic).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/buffer_session.h"
#include "app/error.h"
#include "app/preview.h"
#include "app/protocol.h"
#include "app/recent_lists.h"
#include "app/runs.h"
#include "app/shell.h"
#include "app/state_files.h"
#include "app/store.h"
#include "app/window_state.h"
#include "processors/commands/catalog.h"
#include "processors/commands/cmds_module.h"
#include "processors/processor.h"
#include "processors/registry.h"

namespace tesk {
class Inst;
}

namespace app {

// The operations the page calls keep the names it calls them by; bindings.h
// holds the one list of them, with their arguments. Everything else is
// lowerCamelCase.
class App {
 public:
  static std::unique_ptr<App> create(Store store);

  // The registry is the process's own unless a test hands in another; the
  // user's commands join it (setUserCommands). Either way the service
  // builds its one Tesk interpreter, with the standard modules and cmds,
  // for the "tesk-each-line" processor.
  explicit App(Store store, const processors::Registry& registry = processors::textProcessors());
  // A service without a buffer store, for running processors only: the
  // buffer operations fail.
  explicit App(const processors::Registry& registry = processors::textProcessors());
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // The start-up hook: keeps the shell context, with the Tesk interpreter
  // attached, for every later call. The shell's cancellation flag (raised
  // when the application quits) still reaches every processor.
  void startup(ShellContext ctx);

  std::vector<ListProcessorsResponse> ListProcessors() const;
  // Offers these user commands beside the built-in processors from now on
  // (a run going on keeps the list it started with), and tells the page.
  void setUserCommands(const std::vector<std::shared_ptr<const processors::CommandFile>>& files);
  // The processors offered now.
  std::shared_ptr<const processors::Registry> registry() const { return catalog_->current(); }
  // The stored buffer's text, which starts the page's session of it (see
  // buffer_session.h): its saves are numbered from the start again, and
  // what was remembered of its runs' numbers is void. A failure leaves the
  // file alone: later saves go to a recovery file beside it.
  std::expected<std::string, Error> LoadCurrentBuffer();
  // Stores the text. `sequence` is the page's number for this save: a save
  // that arrives after a newer one was written is answered as superseded,
  // not written. Without a number (callers in this process) it always
  // writes.
  //
  // On the page: SaveCurrentBuffer(text, number), the number a JSON integer
  // that grows with every save of the page. The answer is the SaveOutcome
  // (save_outcome.h): a non-empty message is for the status bar, shown as
  // an error when "error" is true. A failed save or load fails the call
  // with a message for the user; the page shows it in the status bar.
  std::expected<SaveOutcome, Error> SaveCurrentBuffer(std::string text,
                                                      std::optional<std::int64_t> sequence = std::nullopt);
  // Stores the text the page's changes since one of its earlier saves make
  // of it (see buffer_changes.h), without sending the whole text.
  //
  // On the page: SaveBufferChanges({"base", "changes", "length", "hash"},
  // number), "changes" a list of [from, to, "inserted text"]. The answer is
  // SaveCurrentBuffer's, with "mismatch" when the changes do not fit the
  // text the back end holds of the page (the first save after a load that
  // could not be kept, a change out of range, a digest that differs);
  // nothing was written then, and the page sends its whole text. A failed
  // write fails the call as a full save's does.
  std::expected<SaveOutcome, Error> SaveBufferChanges(const BufferChanges& changes, std::int64_t sequence);
  // Runs the command on the request's spans, or on the text of the save
  // it names; that text may be gone (a newer save came), and nothing runs.
  ProcessTextAnswer ProcessText(ProcessTextRequest request);
  // What the prompted command `action` would make of `text` with the
  // answer typed so far (see preview.h); `run` numbers it, for cancelling.
  PreviewOutcome PreviewText(const std::string& action, const std::string& answer, std::string_view text,
                             std::optional<std::int64_t> run);
  // Cancels the run the page numbered so, or every run in flight; a cancel
  // that overtakes its run's request is kept for it (see runs.h).
  void CancelProcessText(std::optional<std::int64_t> run);
  void TriggerTextProcess(std::string action);
  // Shows the help view at `topic`, "tesk", "templates" or "commands",
  // optionally with "#" and a section's id (see help_topic.h); the Help
  // menu and the prompt's reference link both come here. Any other topic
  // fails with a message, and so does a call before the start-up hook ran.
  std::expected<void, Error> OpenHelp(std::string_view topic);
  // The editor's zoom, remembered across starts (see window_state.h).
  double GetEditorZoom() { return windowState_.zoom(); }
  void SetEditorZoom(double zoom) { windowState_.setZoom(zoom); }
  WindowState& windowState() { return windowState_; }
  // The keys of the commands run last, the most recent first.
  std::vector<std::string> ListRecentCommands() { return recentCommands_.list(kRecentKey); }

  static constexpr std::size_t kMaxAnswers = 20;
  static constexpr std::size_t kMaxRecentCommands = 5;
  static constexpr const char* kRecentKey = "commands";
  // Asks the page a question. A newer prompt replaces a pending one: the
  // callback runs only with an answer that carries this prompt's id, and
  // only if no other prompt was asked before that answer came.
  void promptUser(std::string label, std::function<void(std::string answer)> callback,
                  std::optional<std::int64_t> run = std::nullopt, std::vector<std::string> history = {},
                  std::string hint = {});

  // The shell context given to the start-up hook, or null before it ran.
  std::shared_ptr<const ShellContext> ctx() const { return ctx_.load(); }
  // The interpreter of the Tesk line processor, alive as long as the service.
  const std::shared_ptr<tesk::Inst>& teskInst() const { return teskInst_; }

 private:
  void run(ProcessTextRequest request);
  // `values`: the run's own (see runs.h).
  void analyze(const ShellContext& ctx, const processors::Context& values,
               const processors::TextProcessor& processor, const processors::TextAnalyzer& analyzer,
               const ProcessTextRequest& request);
  // Whether the filter gave its output (false: it failed or was cancelled,
  // and the status bar says so).
  bool filter(const ShellContext& ctx, const processors::Context& values,
              const processors::TextProcessor& processor, const processors::TextFilter& filter,
              ProcessTextRequest request);
  void promptForArgument(const processors::TextProcessor& processor,
                         const processors::FilterWithArg& prompted, ProcessTextRequest request);
  // The message of a failed run, or of a cancelled one.
  static SetStatusbarMessage outcome(std::string_view what, const processors::TextProcessor& processor,
                                     const processors::Error& error, std::optional<std::int64_t> run);
  void awaitAnswer(const ShellContext& ctx, std::uint64_t id,
                   std::shared_ptr<const std::function<void(std::string)>> callback);
  static void reportFailure(const ShellContext& ctx, std::string_view what, const Error& error,
                            std::optional<std::int64_t> run);

  // The session holds the store, the state files write to it: the store
  // goes last, once everything saved is written.
  std::unique_ptr<Store> store_;
  std::unique_ptr<BufferSession> buffer_;  // the buffer the window shows
  StateFiles stateFiles_;
  RecentLists answers_;         // each prompted command's last answers
  RecentLists recentCommands_;  // the commands run last, under kRecentKey
  WindowState windowState_;
  Runs runs_;
  const processors::Registry& builtins_;
  std::shared_ptr<processors::Catalog> catalog_;
  std::shared_ptr<processors::CmdsHost> cmdsHost_;  // bound at start-up
  std::shared_ptr<tesk::Inst> teskInst_;
  std::atomic<std::shared_ptr<const ShellContext>> ctx_;
  std::atomic<std::uint64_t> promptId_{0};  // the pending prompt's id; 0 before the first
};

}  // namespace app
