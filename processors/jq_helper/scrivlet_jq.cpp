// scrivlet-jq: runs one jq filter over JSON text, in a process of its own.
//
// libjq cannot be interrupted: a filter such as `last(repeat(1))` or
// `def f: f; f` runs until its process ends, and may take all the memory
// it can get. The processors therefore run it here, in a child they kill
// when the run is cancelled, with its memory capped by the limit they
// pass (jq/query.h explains the parent's side).
//
// Usage: scrivlet-jq --memory-limit BYTES [--check]
// Standard input: the filter's length in bytes as decimal digits and a
// line feed, the filter, then the JSON text (any number of values) until
// the end of the input. The filter travels as data: no shell reads it.
// With --check only the filter is compiled and nothing else is read.
//
// Standard output: each result as `jq` writes it (indented by two spaces),
// followed by a line feed. Exit status: 0 done; 2 bad usage; 3 the filter
// does not compile; 4 the text is not JSON; 5 the filter failed on it.
// Standard error: the message of a failure, ready for the user.

// libjq's headers do not declare their functions as C for C++ readers.
extern "C" {
#include <jq.h>
#include <jv.h>
}
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

enum Exit { kDone = 0, kUsage = 2, kCompile = 3, kInput = 4, kRun = 5 };

// Reads all of standard input into text.
bool readAll(std::string& text) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t got = ::read(0, buf, sizeof buf);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.append(buf, static_cast<std::size_t>(got));
  }
}

void collectMessage(void* data, jv message) {
  auto* messages = static_cast<std::string*>(data);
  if (jv_get_kind(message) == JV_KIND_STRING) {
    if (!messages->empty()) messages->push_back('\n');
    messages->append(jv_string_value(message));
  }
  jv_free(message);
}

int failWith(int code, const std::string& message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  return code;
}

// A failed result's message: its text, or the value's JSON.
std::string errorText(jv message) {
  if (jv_get_kind(message) == JV_KIND_STRING) {
    std::string text = jv_string_value(message);
    jv_free(message);
    return text;
  }
  jv dumped = jv_dump_string(message, 0);
  std::string text = std::string(jv_string_value(dumped)) + " (not a string)";
  jv_free(dumped);
  return text;
}

// Runs the filter over one input value: kDone, an exit status after a
// failure, or -1 when the filter halted without failing.
int runOne(jq_state* jq, jv value) {
  jq_start(jq, value, 0);
  for (jv result = jq_next(jq);; result = jq_next(jq)) {
    if (jv_is_valid(result)) {
      jv_dumpf(result, stdout, JV_PRINT_INDENT_FLAGS(2));
      std::fputc('\n', stdout);
      continue;
    }
    if (jq_halted(jq)) {
      jv_free(result);
      jv code = jq_get_exit_code(jq);
      const bool failed = jv_get_kind(code) == JV_KIND_NUMBER && jv_number_value(code) != 0;
      jv_free(code);
      jv message = jq_get_error_message(jq);
      if (jv_get_kind(message) == JV_KIND_STRING)
        std::fputs(jv_string_value(message), failed ? stderr : stdout);
      jv_free(message);
      return failed ? kRun : -1;  // -1: stop, but not a failure
    }
    if (jv_invalid_has_msg(jv_copy(result))) {
      return failWith(kRun, "jq: error: " + errorText(jv_invalid_get_msg(result)));
    }
    jv_free(result);
    return kDone;
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// libjq leaves allocations behind on its error paths; this short-lived
// process ends right after, so the leak checker would only report the
// library's own leaks as failures of the run.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int main(int argc, char** argv) {
  bool check = false;
  long long memoryLimit = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--check") {
      check = true;
    } else if (arg == "--memory-limit" && i + 1 < argc) {
      memoryLimit = std::atoll(argv[++i]);
    } else {
      return failWith(kUsage, "usage: scrivlet-jq --memory-limit BYTES [--check]\n");
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers reserve terabytes of address space for themselves; a
  // limit would stop them from starting.
  memoryLimit = 0;
#endif
  if (memoryLimit > 0) {
    const rlimit limit{static_cast<rlim_t>(memoryLimit), static_cast<rlim_t>(memoryLimit)};
    setrlimit(RLIMIT_AS, &limit);
  }

  std::string input;
  if (!readAll(input)) return failWith(kUsage, "scrivlet-jq: cannot read the input");
  const std::size_t nl = input.find('\n');
  std::size_t length = 0;
  if (nl == std::string::npos || nl == 0 || nl > 19 || input.find_first_not_of("0123456789") != nl ||
      (length = std::strtoull(input.c_str(), nullptr, 10)) > input.size() - nl - 1)
    return failWith(kUsage, "scrivlet-jq: the input does not start with the filter's length");
  const std::string filter = input.substr(nl + 1, length);
  const std::string_view text = std::string_view(input).substr(nl + 1 + length);

  jq_state* jq = jq_init();
  if (jq == nullptr) return failWith(kRun, "jq: cannot start");
  // Freed at every return, so that a leak checker sees no leak of ours.
  const std::unique_ptr<jq_state, void (*)(jq_state*)> ownJq(jq,
                                                             [](jq_state* state) { jq_teardown(&state); });
  std::string messages;
  jq_set_error_cb(jq, collectMessage, &messages);
  if (filter.find('\0') != std::string::npos)
    return failWith(kCompile, "jq: error: the filter holds a NUL character");
  if (!jq_compile(jq, filter.c_str())) {
    if (messages.empty()) messages = "jq: the filter does not compile";
    return failWith(kCompile, messages);
  }
  if (check) return kDone;

  jv_parser* parser = jv_parser_new(0);
  const std::unique_ptr<jv_parser, void (*)(jv_parser*)> ownParser(parser, jv_parser_free);
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  for (std::size_t at = 0;;) {
    const std::size_t n = std::min(kBlock, text.size() - at);
    const bool last = at + n == text.size();
    jv_parser_set_buf(parser, text.data() + at, static_cast<int>(n), last ? 0 : 1);
    at += n;
    for (jv value = jv_parser_next(parser);; value = jv_parser_next(parser)) {
      if (jv_is_valid(value)) {
        const int done = runOne(jq, value);
        if (done == -1) return kDone;
        if (done != kDone) return done;
        continue;
      }
      if (jv_invalid_has_msg(jv_copy(value)))
        return failWith(kInput, "jq: error: parse error: " + errorText(jv_invalid_get_msg(value)));
      jv_free(value);
      break;
    }
    if (last) break;
  }
  return std::fflush(stdout) == 0 ? kDone : kRun;
}
