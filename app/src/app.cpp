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
    : store_(std::make_unique<Store>(std::move(store))),
      buffer_(std::make_unique<BufferSession>(*store_, std::string(kFirstBuffer))),
      stateFiles_(store_.get()),
      answers_(stateFiles_, "answers.json", kMaxAnswers),
      recentCommands_(stateFiles_, "recent.json", kMaxRecentCommands),
      windowState_(stateFiles_),
      builtins_(registry),
      catalog_(catalogOf(registry)),
      cmdsHost_(std::make_shared<processors::CmdsHost>()),
      teskInst_(newTeskInst(cmdsHost_)) {}

App::App(const processors::Registry& registry)
    : stateFiles_(nullptr),
      answers_(stateFiles_, "answers.json", kMaxAnswers),
      recentCommands_(stateFiles_, "recent.json", kMaxRecentCommands),
      windowState_(stateFiles_),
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
  if (!buffer_) return fail("no buffer store");
  // A page that loads numbers its runs from the start again.
  runs_.newPage();
  return buffer_->load();
}

std::expected<SaveOutcome, Error> App::SaveCurrentBuffer(std::string text,
                                                         std::optional<std::int64_t> sequence) {
  if (!buffer_) return fail("no buffer store");
  return buffer_->saveText(std::move(text), sequence);
}

std::expected<SaveOutcome, Error> App::SaveBufferChanges(const BufferChanges& changes,
                                                         std::int64_t sequence) {
  if (!buffer_) return fail("no buffer store");
  auto saved = buffer_->saveChanges(changes, sequence);
  if (saved && saved->mismatch) {
    // Expected after a load the session could not keep; anything else is a
    // fault of one side worth finding in the log. The page is not told why.
    logLine(fmt::format("Save {} sends the whole text: {}", sequence, saved->message));
    saved->message.clear();
  }
  return saved;
}

ProcessTextAnswer App::ProcessText(ProcessTextRequest request) {
  // From now on a cancel of every run covers this one, though it is not
  // listed yet.
  if (request.run) runs_.expect(*request.run);
  if (request.saved) {
    // The parser made sure of the one span the saved text fills.
    request.savedText = buffer_ ? buffer_->heldText(*request.saved) : nullptr;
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
  if (const auto* prompted = std::get_if<processors::FilterWithArg>(&processor->kind)) {
    recentCommands_.remember(kRecentKey, request.action);
    promptForArgument(*processor, *prompted, std::move(request));
    return;
  }
  // Listed before anything else, so that a cancel that came meanwhile
  // reaches it.
  const Runs::Run running(runs_, ctx->values, request.run);
  recentCommands_.remember(kRecentKey, request.action);
  // A processor that throws (std::bad_alloc on a huge input, above all)
  // fails its request like any other failure of the processor.
  const auto run = request.run;
  if (const auto* analyzer = std::get_if<processors::TextAnalyzer>(&processor->kind)) {
    if (auto ran =
            guarded(request.action, [&] { analyze(*ctx, running.values(), *processor, *analyzer, request); });
        !ran) {
      reportFailure(*ctx, "Error running analysis", ran.error(), run);
    }
  } else if (const auto* textFilter = std::get_if<processors::TextFilter>(&processor->kind)) {
    // The name outlives the request, which the filter takes over.
    if (auto ran =
            guarded(processor->key,
                    [&] { filter(*ctx, running.values(), *processor, *textFilter, std::move(request)); });
        !ran) {
      reportFailure(*ctx, "Error running filter", ran.error(), run);
    }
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

void App::analyze(const ShellContext& ctx, const processors::Context& values,
                  const processors::TextProcessor& processor, const processors::TextAnalyzer& analyzer,
                  const ProcessTextRequest& request) {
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
  auto result = analyzer(values, text);
  if (result) {
    emit(ctx, "set-statusbar-message", toJson(SetStatusbarMessage{std::move(*result), false, request.run}));
  } else {
    emit(ctx, "set-statusbar-message",
         toJson(outcome("Error running analysis", processor, result.error(), request.run)));
  }
}

bool App::filter(const ShellContext& ctx, const processors::Context& values,
                 const processors::TextProcessor& processor, const processors::TextFilter& filter,
                 ProcessTextRequest request) {
  ProcessTextResponse response{std::nullopt, request.run};
  if (request.input) {
    auto& spans = *request.input;
    for (auto& span : spans) {
      auto result = filter(values, request.textOf(span));
      if (!result) {
        emit(ctx, "set-statusbar-message",
             toJson(outcome("Error running filter", processor, result.error(), request.run)));
        return false;
      }
      // The span becomes its own output: position kept, text replaced.
      span.text = std::move(result->output);
      span.append = result->append;
    }
    // A command on the whole of a saved buffer: its output is what the
    // page saves next, so the session keeps it rather than have it sent back.
    if (request.saved && request.run && buffer_ && spans.size() == 1 && !spans.front().append) {
      buffer_->keepRunOutput(*request.run, text::largeCopy(spans.front().text));
    }
    response.output = std::move(spans);
  }
  emit(ctx, "process-text-response", toJson(std::move(response)));
  return true;
}

void App::promptForArgument(const processors::TextProcessor& processor,
                            const processors::FilterWithArg& prompted, ProcessTextRequest request) {
  auto held = std::make_shared<ProcessTextRequest>(std::move(request));
  const auto run = held->run;
  auto answered = [this, processor, onConfirm = prompted.onConfirm, held](std::string answer) {
    // Read the context now: the request may be answered long after it came.
    const auto ctx = ctx_.load();
    // Listed before anything else, so that a cancel sent right after the
    // answer, which may overtake it, reaches the run.
    const Runs::Run running(runs_, ctx->values, held->run);
    auto ran = guarded(processor.key, [&] {
      auto prepared = onConfirm(running.values(), answer);
      if (!prepared) {
        emit(*ctx, "set-statusbar-message",
             toJson(outcome("Error running filter", processor, prepared.error(), held->run)));
        return;
      }
      // Only an answer that worked is offered again: one that failed or
      // was cancelled would come back first at the next prompt.
      const auto action = held->action;
      if (filter(*ctx, running.values(), processor, *prepared, std::move(*held))) {
        answers_.remember(action, answer);
      }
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
