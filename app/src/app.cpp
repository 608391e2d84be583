#include "app/app.h"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "app/logger.h"
#include "app/task_barrier.h"
#include "appctx.h"
#include "processors/registry.h"
#include "tesk/inst.h"
#include "tesk/modules/modules.h"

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
      builtins_(registry),
      catalog_(catalogOf(registry)),
      cmdsHost_(std::make_shared<processors::CmdsHost>()),
      teskInst_(newTeskInst(cmdsHost_)) {}

App::App(const processors::Registry& registry)
    : builtins_(registry),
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
    list.push_back({entry.key, entry.label});
  }
  // std::string compares bytes as unsigned char: "…" sorts after all ASCII.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.label < b.label; });
  return list;
}

std::expected<std::string, Error> App::LoadCurrentBuffer() {
  if (!store_) return fail("no buffer store");
  return store_->loadCurrentBuffer();
}

std::expected<SaveBufferResponse, Error> App::SaveCurrentBuffer(std::string_view text,
                                                                std::optional<std::int64_t> sequence) {
  if (!store_) return fail("no buffer store");
  auto saved = store_->saveCurrentBuffer(text, sequence);
  if (!saved) return std::unexpected(saved.error());
  return SaveBufferResponse{saved->superseded, std::move(saved->notice), saved->noticeIsError};
}

void App::ProcessText(ProcessTextRequest request) {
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
  // A processor that throws (std::bad_alloc on a huge input, above all)
  // fails its request like any other failure of the processor.
  if (const auto* analyzer = std::get_if<processors::TextAnalyzer>(&processor->kind)) {
    if (auto ran = guarded(request.action, [&] { analyze(*ctx, *analyzer, request); }); !ran) {
      reportFailure(*ctx, "Error running analysis", ran.error());
    }
  } else if (const auto* textFilter = std::get_if<processors::TextFilter>(&processor->kind)) {
    if (auto ran = guarded(request.action, [&] { filter(*ctx, *textFilter, std::move(request.input)); });
        !ran) {
      reportFailure(*ctx, "Error running filter", ran.error());
    }
  } else if (const auto* prompted = std::get_if<processors::FilterWithArg>(&processor->kind)) {
    promptForArgument(*prompted, std::move(request));
  }
}

void App::reportFailure(const ShellContext& ctx, std::string_view what, const Error& error) {
  // Sending the message may fail as well when memory is short; the log
  // already has the failure.
  (void)guarded("Reporting a failure", [&] {
    emit(ctx, "set-statusbar-message",
         toJson(SetStatusbarMessage{fmt::format("{}: {}", what, error.message), true}));
  });
}

void App::analyze(const ShellContext& ctx, const processors::TextAnalyzer& analyzer,
                  const ProcessTextRequest& request) {
  // One span (the whole buffer, usually) is analysed in place; only
  // several spans are joined into a new text.
  std::string joined;
  std::string_view text;
  if (request.input && request.input->size() == 1) {
    text = request.input->front().text;
  } else if (request.input) {
    for (const auto& span : *request.input) {
      if (!joined.empty()) joined += '\n';
      joined += span.text;
    }
    text = joined;
  }
  auto result = analyzer(ctx.values, text);
  if (result) {
    emit(ctx, "set-statusbar-message", toJson(SetStatusbarMessage{std::move(*result), false}));
  } else {
    emit(
        ctx, "set-statusbar-message",
        toJson(SetStatusbarMessage{fmt::format("Error running analysis: {}", result.error().message), true}));
  }
}

void App::filter(const ShellContext& ctx, const processors::TextFilter& filter,
                 std::optional<std::vector<TextSpan>> input) {
  ProcessTextResponse response;
  if (input) {
    auto& spans = *input;
    for (auto& span : spans) {
      auto result = filter(ctx.values, span.text);
      if (!result) {
        emit(ctx, "set-statusbar-message",
             toJson(
                 SetStatusbarMessage{fmt::format("Error running filter: {}", result.error().message), true}));
        return;
      }
      // The span becomes its own output: position kept, text replaced.
      span.text = std::move(result->output);
      span.append = result->append;
    }
    response.output = std::move(spans);
  }
  emit(ctx, "process-text-response", toJson(std::move(response)));
}

void App::promptForArgument(const processors::FilterWithArg& prompted, ProcessTextRequest request) {
  auto held = std::make_shared<ProcessTextRequest>(std::move(request));
  promptUser(prompted.label, [this, onConfirm = prompted.onConfirm, held](std::string answer) {
    // Read the context now: the request may be answered long after it came.
    const auto ctx = ctx_.load();
    auto ran = guarded(held->action, [&] {
      auto prepared = onConfirm(ctx->values, answer);
      if (!prepared) {
        emit(*ctx, "set-statusbar-message",
             toJson(SetStatusbarMessage{fmt::format("Error running filter: {}", prepared.error().message),
                                        true}));
        return;
      }
      filter(*ctx, *prepared, std::move(held->input));
    });
    if (!ran) reportFailure(*ctx, "Error running filter", ran.error());
  });
}

void App::promptUser(std::string label, std::function<void(std::string answer)> callback) {
  const auto ctx = ctx_.load();
  if (!ctx) return;
  const std::uint64_t id = ++promptId_;
  // The listener must exist before the page can see the question.
  awaitAnswer(*ctx, id, std::make_shared<const std::function<void(std::string)>>(std::move(callback)));
  emit(*ctx, "prompt-request", toJson(PromptRequest{std::move(label), static_cast<std::int64_t>(id)}));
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

}  // namespace app
