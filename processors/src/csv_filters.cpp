// "csv-to-json": comma-separated records, the first of them the header,
// become an array of objects, every value a string, in the indented form.
// The records are read by the reader the Tesk module csv uses, so both
// accept the same texts and word their failures alike.

#include <cstring>

#include "cancel_poll.h"
#include "json/write.h"
#include "processors/processors.h"
#include "tesk/modules/csv_reader.h"

namespace processors {

namespace {

// The text as a file the reader reads from.
class TextFile final : public tesk::modules::ReadFile {
 public:
  explicit TextFile(std::string_view text) : rest_(text) {}
  tesk::Result<std::size_t> read(char* buf, std::size_t n) override {
    n = std::min(n, rest_.size());
    std::memcpy(buf, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view rest_;
};

std::expected<std::string, Error> csvToJsonText(const Context& ctx, std::string_view text) {
  TextFile file(text);
  tesk::modules::CsvReader reader(file);
  std::vector<std::string> header, fields;
  auto got = reader.read(header);
  if (!got) return fail(got.error().message());
  std::string out = "[";
  CancelPoll poll(ctx);
  bool first = true;
  while (*got) {
    if (poll()) return cancelledRun();
    got = reader.read(fields);
    if (!got) return fail(got.error().message());
    if (!*got) break;
    out.append(first ? "\n  {" : ",\n  {");
    first = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      out.append(i == 0 ? "\n    " : ",\n    ");
      json::appendQuoted(out, header[i]);
      out.append(": ");
      json::appendQuoted(out, fields[i]);
    }
    out.append(fields.empty() ? "}" : "\n  }");
  }
  out.append(first ? "]" : "\n]");
  if (text.ends_with('\n')) out += '\n';
  return out;
}

}  // namespace

TextProcessor csvToJson() {
  return {.key = "csv-to-json",
          .label = "CSV: To JSON",
          .description = "Turns comma-separated values with a header row into a JSON array of objects.",
          .family = "CSV",
          .section = "csv-to-json",
          .kind = TextFilter(
              [](const Context& ctx, std::string_view text) -> std::expected<TextFilterResponse, Error> {
                auto out = csvToJsonText(ctx, text);
                if (!out) return std::unexpected(std::move(out.error()));
                return TextFilterResponse{std::move(*out), false};
              })};
}

}  // namespace processors
