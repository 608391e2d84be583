#pragma once

// The records exchanged with the page, and their JSON forms.
//
// Records are written with their keys in a fixed order; an absent list is
// written as null. When reading a record from the page a missing key (or a
// null) reads as the zero value; a value of the wrong type fails the call
// with a message that names the key.
//
// Writing takes records by value so that large texts are moved into the
// JSON tree rather than copied.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/buffer_changes.h"
#include "app/error.h"
#include "app/json.h"
#include "app/save_outcome.h"

namespace app {

struct TextSpan {
  std::string text;
  std::int64_t pos = 0;
  std::int64_t len = 0;
  bool append = false;
};

// A run's number is the page's own: the records that end or pause that run
// (its response, its status message, its prompt) carry it back as "run",
// so the page can tell its runs apart. Records of a request without one
// carry none.
//
// A command on the whole of a large buffer that the back end holds already
// (see buffer_session.h) need not carry it: `saved` then names the save
// whose text the input is, and the input is one span at 0 without its
// text. The answer to such a request says "mismatch" when the back end
// holds another text, and the page sends the text instead.
struct ProcessTextRequest {
  std::string action;
  std::optional<std::vector<TextSpan>> input;  // nullopt: the page sent no list
  std::optional<std::int64_t> run;
  std::optional<std::int64_t> saved;
  // The text of that save, which the one span stands for: found by the
  // back end, never read from the page.
  std::shared_ptr<const std::string> savedText;

  // The text of a span: its own, or the saved text it stands for.
  [[nodiscard]] std::string_view textOf(const TextSpan& span) const {
    return savedText ? std::string_view(*savedText) : std::string_view(span.text);
  }
};

// The answer to the call itself, once the run has ended or asked its
// question: null, or {"mismatch": true} when the request named a save whose
// text the back end no longer holds (nothing ran).
struct ProcessTextAnswer {
  bool mismatch = false;
};

struct ProcessTextResponse {
  std::optional<std::vector<TextSpan>> output;
  std::optional<std::int64_t> run;
};

// `kind` is "filter", "analyzer" or "prompted"; `description` may be empty.
// `reference` is the help topic of the entry's section in the command
// reference ("commands#string-quote"), and `answerReference` the topic of
// the language a prompted entry's answer is written in ("templates"); each
// is sent only when there is one (a user's command has neither).
struct ListProcessorsResponse {
  std::string name;
  std::string label;
  std::string kind;
  std::string description;
  std::string reference = {};
  std::string answerReference = {};
};

// The id is what the page's answer ("prompt-response": the text, then the
// id) must carry to be taken; each prompt of the service gets a new one.
struct PromptRequest {
  std::string label;
  std::int64_t id = 0;
  std::optional<std::int64_t> run;
  // The command's earlier answers, the newest first.
  std::vector<std::string> history;
  // One line on how to answer, shown under the input; may be empty.
  std::string hint;
};

// The answer typed so far in a prompt, to preview on a few lines; `run`
// numbers the preview so that the page can cancel it.
struct PreviewTextRequest {
  std::string action;
  std::string answer;
  std::string text;
  std::optional<std::int64_t> run;
};

struct RequestTextProcess {
  std::string action;
};

struct SetStatusbarMessage {
  std::string message;
  bool error = false;
  std::optional<std::int64_t> run;
};

Json toJson(TextSpan span);
Json toJson(ProcessTextRequest request);
Json toJson(ProcessTextResponse response);
Json toJson(ListProcessorsResponse entry);
Json toJson(const std::vector<ListProcessorsResponse>& entries);
Json toJson(PromptRequest request);
Json toJson(RequestTextProcess request);
Json toJson(SetStatusbarMessage message);
Json toJson(SaveOutcome outcome);
Json toJson(ProcessTextAnswer answer);

// Reading consumes the tree so that texts move out of it.
std::expected<TextSpan, Error> textSpanFromJson(Json&& json);
std::expected<ProcessTextRequest, Error> processTextRequestFromJson(Json&& json);
std::expected<ProcessTextResponse, Error> processTextResponseFromJson(Json&& json);
std::expected<PreviewTextRequest, Error> previewTextRequestFromJson(Json&& json);
// {"base", "changes": [[from, to, "text"], ...], "length", "hash"}.
std::expected<BufferChanges, Error> bufferChangesFromJson(Json&& json);

}  // namespace app
