/*
 * Lets a Tesk script run a processor by its key and list the keys there are. Both functions take
 * the registry from the host's context, the catalog's when there is one. Before a processor runs,
 * run() puts a ScriptCaller in the context it passes on; a user command finds it there and takes
 * over the script's cancellation, depth and remaining calls. Processor failures go back to the
 * script as plain Tesk errors.
 */
#include "processors/commands/cmds_module.h"

#include <fmt/format.h>

#include <variant>

#include "caller.h"
#include "processors/commands/catalog.h"
#include "processors/registry.h"
#include "tesk/modules/modules.h"

namespace processors {

namespace {

tesk::Result<tesk::HostValue> failed(std::string message) {
  return std::unexpected(tesk::Error::plain(std::move(message)));
}

// The registry the script sees: the catalog's current one, or the built-in
// one for hosts without a catalog.
std::shared_ptr<const Registry> registryOf(const Context& ctx) {
  if (auto catalog = catalogOf(ctx)) return catalog->current();
  // The deleter does nothing because the pointer only borrows the built-in registry; deleting an
  // object this code does not own would break every later use of it.
  return std::shared_ptr<const Registry>(&textProcessors(), [](const Registry*) {});
}

// Only the output text reaches the script; whatever else the response carries is dropped here.
tesk::Result<tesk::HostValue> fromProcessor(std::expected<TextFilterResponse, Error>&& r) {
  if (!r) return failed(r.error().message);
  return tesk::HostValue(std::move(r->output));
}

tesk::Result<tesk::HostValue> run(const CmdsHost& host, const tesk::Context& tctx, tesk::CallArgs& args) {
  std::string key;
  std::string text;
  if (auto bound = args.bind(&key, &text); !bound) return std::unexpected(bound.error());
  std::vector<std::string> answers;
  // The key and the text are already bound, so what remains are answers in the order of the
  // questions. The loop ends because each bind uses up an argument.
  while (args.nargs() > 0) {
    std::string given;
    if (auto bound = args.bind(&given); !bound) return std::unexpected(bound.error());
    answers.push_back(std::move(given));
  }
  const auto base = host.context();
  if (!base) return failed("cmds:run: no processors are available here");
  // Held in a local until the run is over: processor points into this registry, and a catalog that
  // moves on to another one meanwhile must not free it.
  const auto registry = registryOf(*base);
  const TextProcessor* processor = registry->find(key);
  if (processor == nullptr) return failed(fmt::format("cmds:run: unknown command \"{}\"", key));
  // The failure record belongs to the command whose script is calling. The inner run writes to it,
  // and the calling one compares it with its own error to tell the chain once. It is null when the
  // context holds no such record.
  const Context ctx = base->with(
      kScriptCallerKey,
      std::make_shared<ScriptCaller>(ScriptCaller{.evaluation = tctx,
                                                  .depth = host.depth(),
                                                  .callsLeft = args.callsLeft(),
                                                  .failure = base->get<NestedFailure>(kNestedFailureKey)}));

  if (const auto* filter = std::get_if<TextFilter>(&processor->kind))
    return fromProcessor((*filter)(ctx, text));
  if (const auto* analyzer = std::get_if<TextAnalyzer>(&processor->kind)) {
    auto r = (*analyzer)(ctx, text);
    if (!r) return failed(r.error().message);
    return tesk::HostValue(std::move(*r));
  }
  // The one kind left: std::get throws on any other alternative, so a new kind of processor needs
  // its own branch above.
  const auto& prompted = std::get<FilterWithArg>(processor->kind);
  const std::vector<std::string> questions = questionsOf(prompted);
  if (answers.size() < questions.size()) {
    if (questions.size() == 1) {
      return failed(fmt::format("cmds:run: {} asks \"{}\": give the answer as the third argument", key,
                                prompted.label));
    }
    // The index is in range because there are fewer answers than questions, and it names the first
    // open one: with three questions and one answer, questions[1].
    return failed(
        fmt::format("cmds:run: {} asks {} questions; \"{}\" has no answer: give the answers after "
                    "the text, in order",
                    key, questions.size(), questions[answers.size()]));
  }
  auto prepared = confirmAnswers(prompted, ctx, answers);
  if (!prepared) return failed(prepared.error().message);
  return fromProcessor((*prepared)(ctx, text));
}

tesk::Result<tesk::HostValue> list(const CmdsHost& host) {
  const auto base = host.context();
  if (!base) return failed("cmds:list: no processors are available here");
  tesk::HostStrings keys;
  for (const auto& entry : registryOf(*base)->entries()) keys.items.push_back(entry.key);
  return tesk::HostValue(std::move(keys));
}

}  // namespace

// Each function captures the shared host, so the host lives as long as the module that calls it.
tesk::Module cmdsModule(std::shared_ptr<const CmdsHost> host) {
  return tesk::Module{
      {"run", [host](const tesk::Context& ctx, tesk::CallArgs& args) { return run(*host, ctx, args); }},
      {"list", [host](const tesk::Context&, tesk::CallArgs&) { return list(*host); }},
  };
}

std::vector<tesk::InstOption> modulesWithCmds(std::shared_ptr<const CmdsHost> host) {
  auto options = tesk::modules::standardModules();
  options.push_back(tesk::withModule("cmds", cmdsModule(std::move(host))));
  return options;
}

}  // namespace processors
