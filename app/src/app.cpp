#include "app/app.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/logger.h"
#include "appctx.h"
#include "processors/registry.h"
#include "tesk/inst.h"
#include "tesk/modules/modules.h"

namespace app {

namespace {

// The interpreter with the nine modules in their fixed order (csv, fns, fs,
// itrs, lists, log, os, strs, time); log:puts writes to the process log.
std::shared_ptr<tesk::Inst> newTeskInst() {
  return std::make_shared<tesk::Inst>(tesk::modules::standardModules([](const std::string& message) {
    logLine(message);
    return tesk::Result<void>();
  }));
}

}  // namespace

App::App(Store store, const processors::Registry& registry)
    : store_(std::move(store)), registry_(registry), teskInst_(newTeskInst()) {}

App::App(const processors::Registry& registry) : registry_(registry), teskInst_(newTeskInst()) {}

App::~App() = default;

std::unique_ptr<App> App::NewApp(Store store) { return std::make_unique<App>(std::move(store)); }

void App::startup(ShellContext ctx) {
  ctx_.store(std::make_shared<const ShellContext>(withTeskInst(std::move(ctx), teskInst_)));
}

std::vector<ListProcessorsResponse> App::ListProcessors() const {
  std::vector<ListProcessorsResponse> list;
  for (const auto& entry : registry_.entries()) {
    list.push_back({entry.key, entry.processor.Label});
  }
  // std::string compares bytes as unsigned char: "…" sorts after all ASCII.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.label < b.label; });
  return list;
}

std::expected<std::string, Error> App::LoadCurrentBuffer() {
  if (!store_) return fail("no buffer store");
  return store_->LoadBuffer();
}

std::expected<SaveBufferResponse, Error> App::SaveCurrentBuffer(std::string_view text,
                                                                std::optional<std::int64_t> sequence) {
  if (!store_) return fail("no buffer store");
  auto saved = store_->SaveBuffer(text, sequence);
  if (!saved) return std::unexpected(saved.error());
  return SaveBufferResponse{saved->superseded, std::move(saved->notice), saved->noticeIsError};
}

void App::ProcessText(ProcessTextRequest request) {
  const processors::TextProcessor* processor = registry_.find(request.action);
  if (processor == nullptr) {
    logLine(fmt::format("Unknown filter: [{}]", request.action));
    return;
  }
  const auto ctx = ctx_.load();
  if (!ctx) {
    logLine(fmt::format("Dropped request for [{}]: the application is still starting", request.action));
    return;
  }
  if (processor->Analyze) {
    analyze(*ctx, *processor, request);
  } else if (processor->Filter) {
    filter(*ctx, processor->Filter, std::move(request.input));
  } else if (processor->WithArg) {
    promptForArgument(*processor, std::move(request));
  }
}

void App::analyze(const ShellContext& ctx, const processors::TextProcessor& processor,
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
  auto result = processor.Analyze(ctx.values, text);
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
      span.text = std::move(result->Output);
      span.append = result->Append;
    }
    response.output = std::move(spans);
  }
  emit(ctx, "process-text-response", toJson(std::move(response)));
}

void App::promptForArgument(const processors::TextProcessor& processor, ProcessTextRequest request) {
  auto withArg = processor.WithArg;
  auto held = std::make_shared<ProcessTextRequest>(std::move(request));
  PromptUser(withArg->Label, [this, withArg, held](std::string answer) {
    // Read the context now: the request may be answered long after it came.
    const auto ctx = ctx_.load();
    auto prepared = withArg->OnConfirm(ctx->values, answer);
    if (!prepared) {
      emit(*ctx, "set-statusbar-message",
           toJson(
               SetStatusbarMessage{fmt::format("Error running filter: {}", prepared.error().message), true}));
      return;
    }
    filter(*ctx, *prepared, std::move(held->input));
  });
}

void App::PromptUser(std::string label, std::function<void(std::string answer)> callback) {
  const auto ctx = ctx_.load();
  if (!ctx) return;
  const std::uint64_t generation = ++promptGeneration_;
  // The listener must exist before the page can see the question.
  once(*ctx, "prompt-response", [this, generation, callback = std::move(callback)](std::vector<Json> data) {
    // An answer belongs to the newest prompt only; a dismissed, older
    // prompt's request never runs with it.
    if (generation != promptGeneration_.load()) return;
    if (data.empty() || !data.front().is_string()) return;
    callback(std::move(data.front().get_ref<std::string&>()));
  });
  emit(*ctx, "prompt-request", toJson(PromptRequest{std::move(label)}));
}

void App::TriggerTextProcess(std::string action) {
  const auto ctx = ctx_.load();
  if (!ctx) return;
  emit(*ctx, "request-text-process", toJson(RequestTextProcess{std::move(action)}));
}

}  // namespace app
