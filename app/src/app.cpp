#include "app/app.h"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "app/allocator.h"
#include "app/logger.h"
#include "app/task_barrier.h"
#include "appctx.h"
#include "processors/registry.h"
#include "tesk/inst.h"
#include "tesk/modules/modules.h"
#include "text/large_text.h"

namespace app {

namespace {

// The interpreter with the standard modules in their fixed order, and
// cmds; log:puts writes to the process log.
std::shared_ptr<tesk::Inst> newTeskInst(std::shared_ptr<const processors::CmdsHost> cmdsHost) {
  auto options = tesk::modules::standardModules([](const std::string& message) {
    logLine(message);
    return tesk::Result<void>();
  });
  options.push_back(tesk::withModule("cmds", processors::cmdsModule(std::move(cmdsHost))));
  return std::make_shared<tesk::Inst>(options);
}

// The registry, which outlives the service, as the catalog's first snapshot.
std::shared_ptr<processors::Catalog> catalogOf(const processors::Registry& registry) {
  return std::make_shared<processors::Catalog>(
      std::shared_ptr<const processors::Registry>(&registry, [](const processors::Registry*) {}));
}

}  // namespace

App::App(Store store, const processors::Registry& registry)
    : store_(std::move(store)),
      answers_(&*store_, "answers.json", kMaxAnswers),
      recentCommands_(&*store_, "recent.json", kMaxRecentCommands),
      windowState_(&*store_),
      builtins_(registry),
      catalog_(catalogOf(registry)),
      cmdsHost_(std::make_shared<processors::CmdsHost>()),
      teskInst_(newTeskInst(cmdsHost_)) {}

App::App(const processors::Registry& registry)
    : answers_(nullptr, "answers.json", kMaxAnswers),
      recentCommands_(nullptr, "recent.json", kMaxRecentCommands),
      windowState_(nullptr),
      builtins_(registry),
      catalog_(catalogOf(registry)),
      cmdsHost_(std::make_shared<processors::CmdsHost>()),
      teskInst_(newTeskInst(cmdsHost_)) {}

// The context the host holds carries the interpreter, whose cmds module
// holds the host: let go of the context so that both can be freed.
App::~App() { cmdsHost_->unbind(); }

std::unique_ptr<App> App::create(Store store) { return std::make_unique<App>(std::move(store)); }

void App::startup(ShellContext ctx) {
  ctx.values = processors::withCatalog(ctx.values, catalog_);
  auto withInst = std::make_shared<const ShellContext>(withTeskInst(std::move(ctx), teskInst_));
  cmdsHost_->bind(withInst->values);
  ctx_.store(std::move(withInst));
}

void App::setUserCommands(const std::vector<std::shared_ptr<const processors::CommandFile>>& files) {
  catalog_->replace(processors::withUserCommands(builtins_, files));
  if (const auto ctx = ctx_.load()) emit(*ctx, "processors-changed", Json());
}

std::vector<ListProcessorsResponse> App::ListProcessors() const {
  std::vector<ListProcessorsResponse> list;
  const auto registry = catalog_->current();
  for (const auto& entry : registry->entries()) {
    const auto* prompted = std::get_if<processors::FilterWithArg>(&entry.kind);
    list.push_back({.name = entry.key,
                    .label = entry.label,
                    .kind = std::string(processors::kindName(entry.kind)),
                    .description = entry.description,
                    .reference = entry.section.empty() ? "" : "commands#" + entry.section,
                    .answerReference = prompted ? prompted->answerReference : ""});
  }
  // std::string compares bytes as unsigned char: "…" sorts after all ASCII.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.label < b.label; });
  return list;
}

std::expected<std::string, Error> App::LoadCurrentBuffer() {
  if (!store_) return fail("no buffer store");
  return store_->loadCurrentBuffer();
}

std::expected<SaveBufferResponse, Error> App::SaveCurrentBuffer(std::string text,
                                                                std::optional<std::int64_t> sequence) {
  if (!store_) return fail("no buffer store");
  auto saved = store_->saveCurrentBuffer(std::move(text), sequence);
  if (!saved) return std::unexpected(saved.error());
  return SaveBufferResponse{saved->superseded, std::move(saved->notice), saved->noticeIsError};
}

std::expected<SaveChangesResponse, Error> App::SaveBufferChanges(const BufferChanges& changes,
                                                                 std::int64_t sequence) {
  if (!store_) return fail("no buffer store");
  auto saved = store_->saveBufferChanges(changes, sequence);
  if (!saved) return std::unexpected(saved.error());
  if (saved->mismatch) {
    // Expected after a load the store could not keep; anything else is a
    // fault of one side worth finding in the log.
    logLine(fmt::format("Save {} sends the whole text: {}", sequence, saved->notice));
    return SaveChangesResponse{.mismatch = true};
  }
  return SaveChangesResponse{saved->superseded, false, std::move(saved->notice), saved->noticeIsError};
}

ProcessTextAnswer App::ProcessText(ProcessTextRequest request) {
  if (request.saved) {
    // The parser made sure of the one span the saved text fills.
    request.savedText = store_ ? store_->heldText(*request.saved) : nullptr;
    if (!request.savedText) return {.mismatch = true};
  }
  std::size_t size = 0;
  if (request.input) {
    for (const auto& span : *request.input) size += request.textOf(span).size();
  }
  run(std::move(request));
  // A processor on a large text leaves many small pieces behind.
  if (size >= kLargeWork) releaseFreeMemory();
  return {};
}

void App::run(ProcessTextRequest request) {
  // Held for the whole run: the user's commands may change meanwhile.
  const auto registry = catalog_->current();
  const processors::TextProcessor* processor = registry->find(request.action);
  if (processor == nullptr) {
    logLine(fmt::format("Unknown filter: [{}]", request.action));
    return;
  }
  const auto ctx = ctx_.load();
  if (!ctx) {
    logLine(fmt::format("Dropped request for [{}]: the application is still starting", request.action));
    return;
  }
  recentCommands_.remember(kRecentKey, request.action);
  // A processor that throws (std::bad_alloc on a huge input, above all)
  // fails its request like any other failure of the processor.
  const auto run = request.run;
  if (const auto* analyzer = std::get_if<processors::TextAnalyzer>(&processor->kind)) {
    if (auto ran = guarded(request.action, [&] { analyze(*ctx, *processor, *analyzer, request); }); !ran) {
      reportFailure(*ctx, "Error running analysis", ran.error(), run);
    }
  } else if (const auto* textFilter = std::get_if<processors::TextFilter>(&processor->kind)) {
    // The name outlives the request, which the filter takes over.
    if (auto ran =
            guarded(processor->key, [&] { filter(*ctx, *processor, *textFilter, std::move(request)); });
        !ran) {
      reportFailure(*ctx, "Error running filter", ran.error(), run);
    }
  } else if (const auto* prompted = std::get_if<processors::FilterWithArg>(&processor->kind)) {
    promptForArgument(*processor, *prompted, std::move(request));
  }
}

void App::CancelProcessText(std::optional<std::int64_t> run) { runs_.cancel(run); }

PreviewOutcome App::PreviewText(const std::string& action, const std::string& answer, std::string_view text,
                                std::optional<std::int64_t> run) {
  const auto registry = catalog_->current();
  const processors::TextProcessor* processor = registry->find(action);
  const auto* prompted = processor ? std::get_if<processors::FilterWithArg>(&processor->kind) : nullptr;
  if (prompted == nullptr) return {.error = fmt::format("No preview: {} asks no question", action)};
  // A user command's script is the user's own code, free to use every
  // module: only Enter runs it.
  if (action.starts_with("user:")) return {.notice = "No preview for your own commands: Enter runs it"};
  const auto ctx = ctx_.load();
  if (!ctx) return {.error = "No preview: the application is still starting"};
  const Runs::Run running(runs_, ctx->values, run);
  return previewAnswer(*prompted, running.values(), answer, text);
}

SetStatusbarMessage App::outcome(std::string_view what, const processors::TextProcessor& processor,
                                 const processors::Error& error, std::optional<std::int64_t> run) {
  if (!error.cancelled) return {fmt::format("{}: {}", what, error.message), true, run};
  // "cancelled" alone, or "cancelled: <reason>".
  constexpr std::string_view kWithReason = "cancelled: ";
  const std::string_view message = error.message;
  if (message.starts_with(kWithReason)) {
    return {fmt::format("Cancelled: {} ({})", processor.label, message.substr(kWithReason.size())), false,
            run};
  }
  return {fmt::format("Cancelled: {}", processor.label), false, run};
}

void App::reportFailure(const ShellContext& ctx, std::string_view what, const Error& error,
                        std::optional<std::int64_t> run) {
  // Sending the message may fail as well when memory is short; the log
  // already has the failure.
  (void)guarded("Reporting a failure", [&] {
    emit(ctx, "set-statusbar-message",
         toJson(SetStatusbarMessage{fmt::format("{}: {}", what, error.message), true, run}));
  });
}

void App::analyze(const ShellContext& ctx, const processors::TextProcessor& processor,
                  const processors::TextAnalyzer& analyzer, const ProcessTextRequest& request) {
  // One span (the whole buffer, usually) is analysed in place; only
  // several spans are joined into a new text.
  std::string joined;
  std::string_view text;
  if (request.input && request.input->size() == 1) {
    text = request.textOf(request.input->front());
  } else if (request.input) {
    for (const auto& span : *request.input) {
      if (!joined.empty()) joined += '\n';
      joined += request.textOf(span);
    }
    text = joined;
  }
  const Runs::Run running(runs_, ctx.values, request.run);
  auto result = analyzer(running.values(), text);
  if (result) {
    emit(ctx, "set-statusbar-message", toJson(SetStatusbarMessage{std::move(*result), false, request.run}));
  } else {
    emit(ctx, "set-statusbar-message",
         toJson(outcome("Error running analysis", processor, result.error(), request.run)));
  }
}

void App::filter(const ShellContext& ctx, const processors::TextProcessor& processor,
                 const processors::TextFilter& filter, ProcessTextRequest request) {
  ProcessTextResponse response{std::nullopt, request.run};
  if (request.input) {
    const Runs::Run running(runs_, ctx.values, request.run);
    auto& spans = *request.input;
    for (auto& span : spans) {
      auto result = filter(running.values(), request.textOf(span));
      if (!result) {
        emit(ctx, "set-statusbar-message",
             toJson(outcome("Error running filter", processor, result.error(), request.run)));
        return;
      }
      // The span becomes its own output: position kept, text replaced.
      span.text = std::move(result->output);
      span.append = result->append;
    }
    // A command on the whole of a saved buffer: its output is what the
    // page saves next, so the store keeps it rather than have it sent back.
    if (request.saved && request.run && store_ && spans.size() == 1 && !spans.front().append) {
      store_->keepRunOutput(*request.run, text::largeCopy(spans.front().text));
    }
    response.output = std::move(spans);
  }
  emit(ctx, "process-text-response", toJson(std::move(response)));
}

void App::promptForArgument(const processors::TextProcessor& processor,
                            const processors::FilterWithArg& prompted, ProcessTextRequest request) {
  auto held = std::make_shared<ProcessTextRequest>(std::move(request));
  const auto run = held->run;
  auto answered = [this, processor, onConfirm = prompted.onConfirm, held](std::string answer) {
    answers_.remember(held->action, answer);
    // Read the context now: the request may be answered long after it came.
    const auto ctx = ctx_.load();
    auto ran = guarded(processor.key, [&] {
      auto prepared = onConfirm(ctx->values, answer);
      if (!prepared) {
        emit(*ctx, "set-statusbar-message",
             toJson(outcome("Error running filter", processor, prepared.error(), held->run)));
        return;
      }
      filter(*ctx, processor, *prepared, std::move(*held));
    });
    if (!ran) reportFailure(*ctx, "Error running filter", ran.error(), held->run);
  };
  promptUser(prompted.label, std::move(answered), run, answers_.list(held->action), prompted.hint);
}

void App::promptUser(std::string label, std::function<void(std::string answer)> callback,
                     std::optional<std::int64_t> run, std::vector<std::string> history, std::string hint) {
  const auto ctx = ctx_.load();
  if (!ctx) return;
  const std::uint64_t id = ++promptId_;
  // The listener must exist before the page can see the question.
  awaitAnswer(*ctx, id, std::make_shared<const std::function<void(std::string)>>(std::move(callback)));
  emit(*ctx, "prompt-request",
       toJson(PromptRequest{std::move(label), static_cast<std::int64_t>(id), run, std::move(history),
                            std::move(hint)}));
}

// An answer is ["text", id]. Every pending listener hears every answer, so
// each one checks that the answer is its own: a listener whose prompt was
// replaced drops out for good, and an answer to another prompt (one the
// page answered just before this one replaced it) leaves the listener
// waiting for the answer that carries its id.
void App::awaitAnswer(const ShellContext& ctx, std::uint64_t id,
                      std::shared_ptr<const std::function<void(std::string)>> callback) {
  once(ctx, "prompt-response", [this, ctx, id, callback = std::move(callback)](std::vector<Json> data) {
    if (id != promptId_.load()) return;
    const bool forThisPrompt = data.size() >= 2 && data[1].is_number_integer() &&
                               data[1].get<std::int64_t>() == static_cast<std::int64_t>(id);
    if (!forThisPrompt) {
      awaitAnswer(ctx, id, callback);
      return;
    }
    if (!data.front().is_string()) return;
    (*callback)(std::move(data.front().get_ref<std::string&>()));
  });
}

void App::TriggerTextProcess(std::string action) {
  const auto ctx = ctx_.load();
  if (!ctx) return;
  emit(*ctx, "request-text-process", toJson(RequestTextProcess{std::move(action)}));
}

std::expected<void, Error> App::OpenHelp(std::string_view topic) {
  auto parsed = parseHelpTopic(topic);
  if (!parsed) return std::unexpected(parsed.error());
  const auto ctx = ctx_.load();
  if (!ctx) return fail("the help cannot be shown while the application is starting");
  ctx->shell->showHelp(*parsed);
  return {};
}

}  // namespace app
