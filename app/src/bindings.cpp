/*
 * Turns a call that names an operation and carries a JSON list of arguments into a call on App,
 * and turns what comes back into JSON again. The single entry, callBound, hands the name to a
 * chain of comparisons, where the matching branch checks the argument list, converts each argument
 * and only then calls App. Ordinary failures travel back as error values, while a throw is caught
 * at the entry and becomes the same kind of error. Nothing is kept between calls: all lasting
 * state belongs to App.
 */
#include "app/bindings.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "app/task_barrier.h"

namespace app {

namespace {

// The list check comes before the count because an object has a size too: {"a": 1} would pass for
// one argument. Branches index into args only after this succeeds.
std::expected<void, Error> expectArgs(std::string_view method, const Json& args, std::size_t count) {
  if (!args.is_array()) return fail(fmt::format("{}: arguments must be a list", method));
  if (args.size() != count) {
    return fail(
        fmt::format("{}: expected {} argument{}, got {}", method, count, count == 1 ? "" : "s", args.size()));
  }
  return {};
}

// Moves the string out instead of copying it, as it may be a whole buffer. The argument is spent
// afterwards, so read each one only once.
std::expected<std::string, Error> stringArg(std::string_view method, Json& arg) {
  if (!arg.is_string())
    return fail(fmt::format("{}: the argument must be a string, not {}", method, arg.type_name()));
  return std::move(arg.get_ref<std::string&>());
}

// A save's number: an integer, or null for none.
std::expected<std::optional<std::int64_t>, Error> saveNumber(std::string_view method, const Json& arg) {
  // The result has two layers: an error means a bad value, while success may still hold no number.
  // Callers test both before unwrapping with two stars.
  if (arg.is_null()) return std::nullopt;
  // Integers above INT64_MAX are held as unsigned and would turn negative in the conversion below:
  // 9223372036854775808 would become -9223372036854775808. A value such as 3.0 is refused too,
  // being stored as a floating-point number.
  if (!arg.is_number_integer() || (arg.is_number_unsigned() && arg.get<std::uint64_t>() > INT64_MAX)) {
    return fail(fmt::format("{}: the save's number must be an integer, not {}", method,
                            arg.is_number() ? "a fraction or out of range" : arg.type_name()));
  }
  return arg.get<std::int64_t>();
}

std::expected<Json, Error> dispatch(App& app, std::string_view method, Json& args) {
  if (method == "ListProcessors") {
    if (auto ok = expectArgs(method, args, 0); !ok) return std::unexpected(ok.error());
    return toJson(app.ListProcessors());
  }
  if (method == "LoadCurrentBuffer") {
    if (auto ok = expectArgs(method, args, 0); !ok) return std::unexpected(ok.error());
    auto text = app.LoadCurrentBuffer();
    if (!text) return std::unexpected(text.error());
    // Parentheses matter here: with braces, the JSON library can read the string as a list of one
    // element.
    return Json(std::move(*text));
  }
  if (method == "SaveCurrentBuffer") {
    // The page numbers every save, so that a late one cannot overwrite a newer one.
    if (auto ok = expectArgs(method, args, 2); !ok) return std::unexpected(ok.error());
    auto text = stringArg(method, args[0]);
    if (!text) return std::unexpected(text.error());
    auto sequence = saveNumber(method, args[1]);
    if (!sequence) return std::unexpected(sequence.error());
    if (!*sequence) return fail(fmt::format("{}: the save needs a number", method));
    auto saved = app.SaveCurrentBuffer(std::move(*text), **sequence);
    if (!saved) return std::unexpected(saved.error());
    return toJson(std::move(*saved));
  }
  if (method == "SaveBufferChanges") {
    if (auto ok = expectArgs(method, args, 2); !ok) return std::unexpected(ok.error());
    // Moving the first element out leaves the list's length alone, so the number in args[1] can
    // still be read afterwards.
    auto changes = bufferChangesFromJson(std::move(args[0]));
    if (!changes) return fail(fmt::format("{}: {}", method, changes.error().message));
    auto sequence = saveNumber(method, args[1]);
    if (!sequence) return std::unexpected(sequence.error());
    if (!*sequence) return fail(fmt::format("{}: the save needs a number", method));
    auto saved = app.SaveBufferChanges(*changes, **sequence);
    if (!saved) return std::unexpected(saved.error());
    return toJson(std::move(*saved));
  }
  if (method == "ProcessText") {
    if (auto ok = expectArgs(method, args, 1); !ok) return std::unexpected(ok.error());
    auto request = processTextRequestFromJson(std::move(args[0]));
    if (!request) return fail(fmt::format("{}: {}", method, request.error().message));
    // A failing processor doesn't make this call fail: App reports that through status bar events,
    // and the answer only tells whether the saved text the request refers to was missing.
    return toJson(app.ProcessText(std::move(*request)));
  }
  if (method == "CancelProcessText") {
    // Without a run number every run in flight is cancelled.
    if (!args.is_array() || args.size() > 1) {
      return fail(fmt::format("{}: expected 0 or 1 arguments", method));
    }
    std::optional<std::int64_t> run;
    // Both [] and [null] leave the run empty and so cancel everything, while [7] cancels run 7
    // alone.
    if (args.size() == 1 && !args[0].is_null()) {
      if (!args[0].is_number_integer()) {
        return fail(fmt::format("{}: the run must be an integer, not {}", method, args[0].type_name()));
      }
      run = args[0].get<std::int64_t>();
    }
    app.CancelProcessText(run);
    return Json(nullptr);
  }
  if (method == "PreviewText") {
    // {"action", "answer", "text", "run"}; answers {"output"} or {"error"}
    // or {"notice"} or {"cancelled": true}.
    if (auto ok = expectArgs(method, args, 1); !ok) return std::unexpected(ok.error());
    auto request = previewTextRequestFromJson(std::move(args[0]));
    if (!request) return fail(fmt::format("{}: {}", method, request.error().message));
    auto outcome = app.PreviewText(request->action, request->answer, request->text, request->run);
    // The order decides which single key the page gets. Output comes last because an empty output
    // is a valid result, sent as {"output": ""}, and can't be told apart by testing for emptiness.
    if (outcome.cancelled) return Json{{"cancelled", true}};
    if (!outcome.error.empty()) return Json{{"error", std::move(outcome.error)}};
    if (!outcome.notice.empty()) return Json{{"notice", std::move(outcome.notice)}};
    return Json{{"output", std::move(outcome.output)}};
  }
  if (method == "ListRecentCommands") {
    if (auto ok = expectArgs(method, args, 0); !ok) return std::unexpected(ok.error());
    return Json(app.ListRecentCommands());
  }
  if (method == "GetEditorZoom") {
    if (auto ok = expectArgs(method, args, 0); !ok) return std::unexpected(ok.error());
    return Json(app.GetEditorZoom());
  }
  if (method == "SetEditorZoom") {
    if (auto ok = expectArgs(method, args, 1); !ok) return std::unexpected(ok.error());
    if (!args[0].is_number()) {
      return fail(fmt::format("{}: the zoom must be a number, not {}", method, args[0].type_name()));
    }
    // Whole numbers pass the check as well, so 1 arrives as 1.0.
    app.SetEditorZoom(args[0].get<double>());
    return Json(nullptr);
  }
  if (method == "TriggerTextProcess") {
    if (auto ok = expectArgs(method, args, 1); !ok) return std::unexpected(ok.error());
    auto action = stringArg(method, args[0]);
    if (!action) return std::unexpected(action.error());
    app.TriggerTextProcess(std::move(*action));
    return Json(nullptr);
  }
  if (method == "OpenHelp") {
    if (auto ok = expectArgs(method, args, 1); !ok) return std::unexpected(ok.error());
    auto topic = stringArg(method, args[0]);
    if (!topic) return std::unexpected(topic.error());
    if (auto shown = app.OpenHelp(*topic); !shown) {
      return fail(fmt::format("{}: {}", method, shown.error().message));
    }
    return Json(nullptr);
  }
  return fail(fmt::format("no such operation: {}", method));
}

}  // namespace

std::expected<Json, Error> callBound(App& app, std::string_view method, Json args) {
  // Whatever an operation throws fails this call only.
  std::expected<Json, Error> result;
  // Two kinds of failure meet here: ran tells whether dispatch threw, and result carries the
  // errors it returned. After a throw, result still holds its initial null value, so ran must be
  // checked first or the failure would look like a success.
  auto ran = guarded(method, [&] { result = dispatch(app, method, args); });
  if (!ran) return fail(fmt::format("{}: {}", method, ran.error().message));
  return result;
}

}  // namespace app
