// The line processors that need every line before they write one:
// "reverse-lines", "shuffle-lines", "number-lines", "sort-lines-natural",
// "sort-lines-by-length", "sort-lines-numerically" and
// "count-duplicate-lines". They keep the text's line breaks (line_breaks.h)
// and write their output in pieces (streamed.h). The sorts are stable.

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <random>
#include <unordered_map>

#include "cancel_poll.h"
#include "json/c_number.h"
#include "line_breaks.h"
#include "processors/processors.h"
#include "text/utf8.h"
#include "transforms/natural_order.h"

namespace processors {

namespace {

using Streamed = std::expected<void, ChunkedFailure>;

// Wraps the error of cancelledRun as a processing failure, so a cancelled stream reports the same
// error as a cancelled run. A failure to write comes from out.failure() instead.
std::unexpected<ChunkedFailure> cancelledStream() {
  return std::unexpected(ChunkedFailure{ChunkedFailure::Stage::processing, cancelledRun().error()});
}

// An entry whose whole-text form gathers what the streamed form writes.
TextProcessor linesEntry(std::string key, std::string label, std::string section, std::string description,
                         StreamedFilter run) {
  // Both forms share one run, so they can't drift apart. Members of a braced initializer are set
  // in order: the lambda in kind copies run first, and only then does streamed move it away.
  // Swapping the two would leave kind with a moved-from function.
  return TextProcessor{
      .key = std::move(key),
      .label = std::move(label),
      .description = std::move(description),
      .family = "Lines",
      .section = std::move(section),
      .kind = TextFilter(
          [run](const Context& ctx, std::string_view text) -> std::expected<TextFilterResponse, Error> {
            std::string out;
            OutputSink sink(out);
            // The whole-text form has no place for the stage of a failure, so only the inner error
            // is passed on.
            if (auto done = run(ctx, text, sink); !done)
              return std::unexpected(std::move(done.error().error));
            return TextFilterResponse{std::move(out), false};
          }),
      .streamed = std::move(run),
  };
}

// Writes the lines in their new order.
Streamed putReordered(OutputSink& out, const LineList& list) {
  // An estimate, not the output's size: it counts one byte of content per line plus the break, so
  // 1000 lines with "\r\n" ask for 3000 bytes.
  out.reserve(list.lines.size() * (1 + list.lineBreak.size()));
  if (!putLines(out, list, list.lines.size(),
                [&](std::size_t i, OutputSink& o) { return o.put(list.lines[i]); }))
    return std::unexpected(out.failure());
  return {};
}

// Sorts the lines stably by less, polling for cancellation as it compares.
template <typename Less>
Streamed sortLines(const Context& ctx, std::string_view text, OutputSink& out, Less less) {
  CancelPoll poll(ctx);
  // With fewer than two lines the sort compares nothing, so this is the one poll such a text gets.
  if (poll()) return cancelledStream();
  LineList list = listLines(text);
  bool cancelled = false;
  std::stable_sort(list.lines.begin(), list.lines.end(), [&](std::string_view a, std::string_view b) {
    // The flag latches: once cancelled, no later comparison polls again or calls less.
    if (cancelled || poll()) {
      cancelled = true;
      return false;  // any answer ends the sort soon; its order is not used
    }
    return less(a, b);
  });
  // The order is meaningless after a cancel, so this check must come before anything is written.
  if (cancelled) return cancelledStream();
  return putReordered(out, list);
}

// Sorts by a key computed once per line, stably.
template <typename Key, typename MakeKey>
Streamed sortLinesByKey(const Context& ctx, std::string_view text, OutputSink& out, MakeKey makeKey) {
  // Suits orders whose key is costly to compute: a sort compares a line many times, but makeKey
  // runs once for it. Cancellation is polled while the keys are made.
  CancelPoll poll(ctx);
  LineList list = listLines(text);
  std::vector<std::pair<Key, std::string_view>> keyed;
  keyed.reserve(list.lines.size());
  for (std::string_view line : list.lines) {
    if (poll()) return cancelledStream();
    keyed.emplace_back(makeKey(line), line);
  }
  // Compares the keys alone. The pair's own operator< would go on to compare the lines on a tie,
  // and equal keys would lose their input order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The sorted views go back into list because putReordered takes the line break from there too.
  for (std::size_t i = 0; i < keyed.size(); ++i) list.lines[i] = keyed[i].second;
  return putReordered(out, list);
}

Streamed reverse(const Context& ctx, std::string_view text, OutputSink& out) {
  if (ctx.cancelled()) return cancelledStream();
  LineList list = listLines(text);
  std::reverse(list.lines.begin(), list.lines.end());
  return putReordered(out, list);
}

Streamed shuffle(const Context& ctx, std::string_view text, OutputSink& out) {
  if (ctx.cancelled()) return cancelledStream();
  LineList list = listLines(text);
  std::random_device entropy;
  // Four draws seed the generator, since a single 32-bit one could lead to at most 2^32 different
  // orders, fewer than 13 lines have.
  std::seed_seq seed{entropy(), entropy(), entropy(), entropy()};
  std::mt19937_64 generator(seed);
  std::shuffle(list.lines.begin(), list.lines.end(), generator);
  return putReordered(out, list);
}

// Counts decimal digits without building the string: 0 gives 1, 100 gives 3.
std::size_t digitsOf(std::size_t n) { return fmt::formatted_size("{}", n); }

Streamed number(const Context& ctx, std::string_view text, OutputSink& out) {
  if (ctx.cancelled()) return cancelledStream();
  LineList list = listLines(text);
  // The last line has the widest number, so its width aligns them all: with 10 lines the prefixes
  // are " 1. " and "10. ", each width + 2 bytes.
  const std::size_t width = digitsOf(list.lines.size());
  out.reserve(text.size() + list.lines.size() * (width + 2));
  CancelPoll poll(ctx);
  bool cancelled = false;
  std::string prefix;
  const bool ok = putLines(out, list, list.lines.size(), [&](std::size_t i, OutputSink& o) {
    if (poll()) {
      // Returning false ends putLines just as a failed put does; the flag tells the two apart.
      cancelled = true;
      return false;
    }
    prefix.clear();
    fmt::format_to(std::back_inserter(prefix), "{:>{}}. ", i + 1, width);
    return o.put(prefix) && o.put(list.lines[i]);
  });
  // Must be tested before ok, which is false here as well, though the sink has no failure to
  // report.
  if (cancelled) return cancelledStream();
  if (!ok) return std::unexpected(out.failure());
  return {};
}

// The number a line starts with, after spaces and tabs: a sign, digits
// with an optional fraction (or a fraction alone), an optional exponent;
// none when the line does not start with one.
std::optional<double> leadingNumber(std::string_view line) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    return i - from;
  };
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  const std::size_t start = i;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
  // Counts digits on both sides of the point, so "-" or "." alone is no number while ".5" passes
  // the check below. Reading stops at the first other character: "1,000" counts as 1.
  std::size_t mantissa = digits();
  if (i < line.size() && line[i] == '.') {
    ++i;
    const std::size_t fraction = digits();
    if (mantissa == 0 && fraction == 0) return std::nullopt;
    mantissa += fraction;
  }
  if (mantissa == 0) return std::nullopt;
  // The number is complete here, and an exponent extends it only if it has digits: "2em" ends
  // after the 2, while "3e2x" ends after "3e2".
  std::size_t end = i;
  if (i < line.size() && (line[i] == 'e' || line[i] == 'E')) {
    ++i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    if (digits() > 0) end = i;
  }
  std::string_view number = line.substr(start, end - start);
  if (number.front() == '+') number.remove_prefix(1);  // the reader takes no plus sign
  return json::readDouble(number);
}

// Orders lines without a number before all others and equal to each other, so the stable sort
// keeps their input order: "b", "10", "a", "9" become "b", "a", "9", "10".
struct NumericKey {
  bool hasNumber;
  double value;
  bool operator<(const NumericKey& o) const {
    if (hasNumber != o.hasNumber) return !hasNumber;
    return hasNumber && value < o.value;
  }
};

Streamed sortNumerically(const Context& ctx, std::string_view text, OutputSink& out) {
  return sortLinesByKey<NumericKey>(ctx, text, out, [](std::string_view line) {
    const auto n = leadingNumber(line);
    // The 0 only fills the field; operator< reads value only when both keys have a number.
    return NumericKey{n.has_value(), n.value_or(0)};
  });
}

Streamed sortByLength(const Context& ctx, std::string_view text, OutputSink& out) {
  // The key is a count of characters, not line.size(), so letters of several bytes don't make a
  // line longer. Lines of equal length keep their order.
  return sortLinesByKey<std::size_t>(ctx, text, out,
                                     [](std::string_view line) { return text::utf8::count(line); });
}

Streamed sortNaturally(const Context& ctx, std::string_view text, OutputSink& out) {
  // The natural order is given as a comparison, not as a key, hence sortLines, which polls as it
  // compares.
  return sortLines(ctx, text, out, transforms::naturallyBefore);
}

Streamed countDuplicates(const Context& ctx, std::string_view text, OutputSink& out) {
  CancelPoll poll(ctx);
  if (poll()) return cancelledStream();
  LineList list = listLines(text);
  std::unordered_map<std::string_view, std::size_t> index;  // line -> its place in distinct
  std::vector<std::pair<std::size_t, std::string_view>>
      distinct;  // count, line; in order of first occurrence
  index.reserve(list.lines.size());
  for (std::string_view line : list.lines) {
    if (poll()) return cancelledStream();
    // distinct.size() is the place a new line is about to take; for a line already seen,
    // try_emplace ignores it and returns the old place.
    auto [it, fresh] = index.try_emplace(line, distinct.size());
    // Starts at 0 because the increment below counts the first occurrence too.
    if (fresh) distinct.emplace_back(0, line);
    ++distinct[it->second].first;
  }
  // Moves the entries, so the places in index no longer hold after this. Equal counts stay in
  // order of first occurrence: "b", "a", "c", "a" give "2 a", "1 b", "1 c".
  std::stable_sort(distinct.begin(), distinct.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // The first entry now has the highest count and so the widest. An empty list has no front() to
  // read.
  const std::size_t width = distinct.empty() ? 0 : digitsOf(distinct.front().first);
  std::string prefix;
  if (!putLines(out, list, distinct.size(), [&](std::size_t i, OutputSink& o) {
        prefix.clear();
        fmt::format_to(std::back_inserter(prefix), "{:>{}} ", distinct[i].first, width);
        return o.put(prefix) && o.put(distinct[i].second);
      }))
    return std::unexpected(out.failure());
  return {};
}

}  // namespace

TextProcessor reverseLines() {
  return linesEntry("reverse-lines", "Lines: Reverse Order", "lines-reverse-order",
                    "Puts the lines in the opposite order.", reverse);
}
TextProcessor shuffleLines() {
  return linesEntry("shuffle-lines", "Lines: Shuffle", "lines-shuffle", "Puts the lines in a random order.",
                    shuffle);
}
TextProcessor numberLines() {
  return linesEntry("number-lines", "Lines: Number", "lines-number",
                    "Puts each line's number before it, right-aligned, followed by a dot and a space.",
                    number);
}
TextProcessor sortLinesNatural() {
  return linesEntry("sort-lines-natural", "Lines: Sort Naturally", "lines-sort-naturally",
                    "Sorts the lines with numbers by their value (file9 before file10), ignoring case.",
                    sortNaturally);
}
TextProcessor sortLinesByLength() {
  return linesEntry("sort-lines-by-length", "Lines: Sort by Length", "lines-sort-by-length",
                    "Sorts the lines from the shortest to the longest, in characters.", sortByLength);
}
TextProcessor sortLinesNumerically() {
  // That lines without a number come first is decided in NumericKey::operator<; the two must
  // change together.
  return linesEntry("sort-lines-numerically", "Lines: Sort Numerically", "lines-sort-numerically",
                    "Sorts the lines by the number they start with; lines without one come first.",
                    sortNumerically);
}
TextProcessor countDuplicateLines() {
  return linesEntry("count-duplicate-lines", "Lines: Count Duplicates", "lines-count-duplicates",
                    "Lists each distinct line once with how often it occurs, the most frequent first.",
                    countDuplicates);
}

}  // namespace processors
