/*
 * Tries a prompted filter's answer on a text in a fresh interpreter whose echo is discarded and
 * which gets just the fns, itrs, lists and strs modules. previewAnswer first confirms the answer
 * into a runnable filter, then runs it in the same context. An error from either step is checked
 * for a command of a left-out module before it is returned.
 */
#include "app/preview.h"

#include <fmt/format.h>

#include <array>
#include <ostream>
#include <streambuf>

#include "processors/processors.h"
#include "tesk/inst.h"
#include "tesk/modules/modules.h"

namespace app {

namespace {

// Where a preview's echo goes: nowhere, however much it writes.
class Discard final : public std::streambuf {
 protected:
  // Returning eof would mark the stream as failed, so an eof argument is turned into another
  // value.
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::shared_ptr<tesk::Inst> previewInst(std::ostream* out) {
  return std::make_shared<tesk::Inst>(std::vector<tesk::InstOption>{
      tesk::withModule("fns", tesk::modules::fnsModule()),
      tesk::withModule("itrs", tesk::modules::itrsModule()),
      tesk::withModule("lists", tesk::modules::listsModule()),
      tesk::withModule("strs", tesk::modules::strsModule()), tesk::withOut(out)});
}

// The modules a preview leaves out, named in the message that says so.
std::string withoutSideEffects(std::string message) {
  constexpr std::array kLeftOut{"os", "fs", "csv", "log", "time", "cmds"};
  for (const std::string_view module : kLeftOut) {
    // "unknown command: fs:" anywhere in the message replaces the whole of it; the closing colon
    // keeps a longer name that starts with "fs" from matching.
    if (message.find(fmt::format("unknown command: {}:", module)) != std::string::npos) {
      return fmt::format("No preview: {}: commands can change things; Enter runs the answer", module);
    }
  }
  return message;
}

}  // namespace

PreviewOutcome previewAnswer(const processors::FilterWithArg& prompted, const processors::Context& values,
                             const std::string& answer, std::string_view text) {
  // The interpreter gets a pointer to the stream, so buffer and stream are declared before the
  // context and outlive it.
  Discard discard;
  std::ostream out(&discard);
  const processors::Context context = processors::withTeskInst(values, previewInst(&out));
  auto prepared = prompted.onConfirm(context, answer);
  if (!prepared) return {.error = withoutSideEffects(prepared.error().message)};
  auto ran = (*prepared)(context, text);
  if (!ran) {
    if (ran.error().cancelled) return {.cancelled = true};
    return {.error = withoutSideEffects(ran.error().message)};
  }
  return {.output = std::move(ran->output)};
}

}  // namespace app
