#pragma once

// A text-template engine for string data.
//
// Templates are written in the Go text-template language: text with actions
// between "{{" and "}}" (with the trim markers "{{- " and " -}}"), pipelines
// of commands joined by "|", variables ($x := ..., $x = ...), the control
// structures if / else if / else, with / else with / else, range (over
// integers) with else, break and continue, define, template and block, and
// the built-in functions and, or, not, call, html, js, urlquery, index,
// slice, len, print, printf, println, eq, ne, lt, le, gt and ge. The data
// (the dot, and $) is a string.
//
//   auto t = tmpl::Template::parse("", "{{len .}}: {{printf \"%q\" .}}");
//   if (!t) report(t.error().message);
//   tmpl::Runner runner(*t);
//   std::string out;
//   auto ok = runner.execute("hello", out);  // out == "5: \"hello\""
//
// Parse once and execute many times: a Template is immutable and may be
// shared between threads; a Runner holds the reusable scratch memory of
// executions and belongs to one thread at a time. Executing a line costs no
// parsing and, once the runner has warmed up, no allocation beyond growing
// the output.
//
// Messages have the engine's shape: "template: NAME:LINE: ..." for parse
// errors and "template: NAME:LINE:COL: executing \"NAME\" at <NODE>: ..." for
// execution errors.

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tmpl {

struct Error {
  std::string message;
};

namespace detail {
struct TreeSet;
class Executor;
}  // namespace detail

class Template {
 public:
  // Parses text as the template called name (with any templates it defines).
  static std::expected<Template, Error> parse(std::string_view name, std::string_view text);

  // Executes once with data as the dot, appending the output to out. On
  // failure out holds what was written before the failure. data must not
  // point into out, which grows while data is read.
  std::expected<void, Error> execute(std::string_view data, std::string& out) const;

  [[nodiscard]] const std::string& name() const;

 private:
  friend class Runner;
  explicit Template(std::shared_ptr<const detail::TreeSet> set) : set_(std::move(set)) {}
  std::shared_ptr<const detail::TreeSet> set_;
};

// Limits that keep one execution from running away: output beyond
// maxOutputBytes fails the execution, and a raised cancel flag stops it at
// the next loop iteration or template call.
struct Limits {
  std::size_t maxOutputBytes = std::size_t{256} << 20;
  const std::atomic<bool>* cancel = nullptr;
};

// Executes one template repeatedly, reusing its scratch memory.
class Runner {
 public:
  explicit Runner(const Template& tmpl, Limits limits = {});
  ~Runner();
  Runner(Runner&&) noexcept;
  Runner& operator=(Runner&&) noexcept;
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  std::expected<void, Error> execute(std::string_view data, std::string& out);

 private:
  std::unique_ptr<detail::Executor> exec_;
};

}  // namespace tmpl
