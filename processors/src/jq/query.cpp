/*
 * Runs a jq filter in a separate helper process, so that a crash or exhausted memory there ends as
 * an error here. Checking a filter and running one share a single path: find the helper, spawn it,
 * then send the request and collect both output streams in one poll loop. The helper is reaped
 * once both streams have ended, and its wait status decides between the collected output and a
 * message built from its error stream. Descriptors and the process are held by owning objects, so
 * an early return closes and kills whatever is still open or running.
 */
#include "jq/query.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

extern char** environ;

namespace processors::jq {

namespace {

// The helper's path, found once: beside the program, or in the installed
// tree's libexec directory.
const std::optional<std::string>& helperPath() {
  // The static is initialised on the first call, also when threads race for it. A failed search is
  // kept too, so a helper installed later is found only after a restart.
  static const std::optional<std::string> path = []() -> std::optional<std::string> {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const auto dir = self.parent_path();
    // For a program at /opt/x/bin/app this tries /opt/x/bin/scrivlet-jq, then
    // /opt/x/bin/../libexec/scrivlet/scrivlet-jq.
    for (const auto& candidate : {dir / "scrivlet-jq", dir / ".." / "libexec" / "scrivlet" / "scrivlet-jq"}) {
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
  }();
  return path;
}

// A descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  // The source is left at -1, so its destructor does not close the descriptor that has moved here.
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    reset();
    fd_ = std::exchange(o.fd_, -1);
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// The helper process; killed and reaped when it goes out of scope before
// it has been waited for.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Early returns from runHelper rely on this. The wait after the kill is needed because a killed
  // child stays a zombie until it is reaped.
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  // The wait status; none when the process could not be waited for
  // (someone else reaped it).
  std::optional<int> wait() {
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    // Cleared even when waiting failed, so the destructor cannot signal a process that has since
    // been given the same id.
    pid_ = -1;
    if (got < 0) return std::nullopt;
    return status;
  }

 private:
  pid_t pid_;
};

// Reads errno, so call it directly after the failing call, before anything else can change it.
std::unexpected<Error> systemFailure(std::string_view what) {
  return fail(fmt::format("jq could not run: {}: {}", what, std::strerror(errno)));
}

// The status is the raw value from waitpid; read it through WIFEXITED and its relatives, not as an
// exit code.
struct Outcome {
  int status = 0;
  std::string out, err;
};

// Runs the helper with the request on its standard input.
std::expected<Outcome, Error> runHelper(const Context& ctx, const std::string& filter, std::string_view text,
                                        bool check) {
  const auto& path = helperPath();
  if (!path) return fail("jq could not run: its helper scrivlet-jq is not installed beside this program");

  // The request goes through a socket so that a helper that stops reading
  // early cannot raise SIGPIPE here (send has MSG_NOSIGNAL; write does not).
  int request[2], output[2], errors[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, request) != 0) return systemFailure("socketpair");
  Fd requestOurs(request[0]), requestTheirs(request[1]);
  if (::pipe2(output, O_CLOEXEC) != 0) return systemFailure("pipe");
  Fd outOurs(output[0]), outTheirs(output[1]);
  if (::pipe2(errors, O_CLOEXEC) != 0) return systemFailure("pipe");
  Fd errOurs(errors[0]), errTheirs(errors[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, requestTheirs.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, outTheirs.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, errTheirs.get(), 2);
  // File actions run in the order they were added, so this must follow the dup2 calls, whose
  // sources it closes. It also keeps descriptors opened elsewhere without close-on-exec out of the
  // helper.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const std::string limit = std::to_string(kJqMemoryLimit);
  // Without the check the fourth slot is null and ends the argument list there.
  std::array<char*, 5> argv{const_cast<char*>(path->c_str()), const_cast<char*>("--memory-limit"),
                            const_cast<char*>(limit.c_str()), check ? const_cast<char*>("--check") : nullptr,
                            nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path->c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno, which systemFailure reads.
  if (spawned != 0) {
    errno = spawned;
    return systemFailure(*path);
  }
  Child child(pid);
  // While this process held the writing ends of the output pipes, reading them would never reach
  // the end and the loop below would not finish.
  requestTheirs.reset();
  outTheirs.reset();
  errTheirs.reset();
  // A blocking send could wait for a helper that is itself waiting for its full output pipe to be
  // read, and neither would move.
  for (int fd : {requestOurs.get(), outOurs.get(), errOurs.get()}) ::fcntl(fd, F_SETFL, O_NONBLOCK);

  // The byte count before the filter lets it contain line breaks: ".a" is sent as "2", a newline,
  // then ".a". The text follows and runs to the end of the stream.
  const std::string head = std::to_string(filter.size()) + "\n" + filter;
  std::string_view pending[2] = {head, check ? std::string_view() : text};
  Outcome outcome;
  bool outOpen = true, errOpen = true;
  char buf[1 << 16];
  while (outOpen || errOpen) {
    if (ctx.cancelled()) return cancelledRun();
    // Once the head is sent the text takes its place in slot 0. When both are empty, the next line
    // closes the socket.
    while (requestOurs.get() >= 0 && pending[0].empty() && !pending[1].empty())
      std::swap(pending[0], pending[1]);
    if (requestOurs.get() >= 0 && pending[0].empty()) requestOurs.reset();  // the helper sees the end
    std::array<pollfd, 3> fds{};
    nfds_t n = 0;
    if (outOpen) fds[n++] = {outOurs.get(), POLLIN, 0};
    if (errOpen) fds[n++] = {errOurs.get(), POLLIN, 0};
    if (requestOurs.get() >= 0) fds[n++] = {requestOurs.get(), POLLOUT, 0};
    // The 10 ms timeout brings the loop back to the cancellation check while the helper is silent.
    // After an interruption the revents are still zero, so nothing is read or sent.
    if (::poll(fds.data(), n, 10) < 0 && errno != EINTR) return systemFailure("poll");
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == requestOurs.get()) {
        const ssize_t sent =
            ::send(fds[i].fd, pending[0].data(), std::min(pending[0].size(), sizeof buf), MSG_NOSIGNAL);
        if (sent > 0) {
          pending[0].remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno != EAGAIN && errno != EINTR) {
          requestOurs.reset();  // the helper stopped reading; its status says why
        }
        continue;
      }
      const bool isOut = fds[i].fd == outOurs.get();
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        std::string& into = isOut ? outcome.out : outcome.err;
        into.append(buf, static_cast<std::size_t>(got));
        // The limit applies to each stream separately and is tested after appending, so a stream
        // may exceed it by up to one 64 KiB buffer before the run stops.
        if (into.size() > kJqOutputLimit)
          return fail(
              fmt::format("jq: the results passed {} MiB; the run was stopped", kJqOutputLimit >> 20));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        (isOut ? outOpen : errOpen) = false;
      }
    }
  }
  const auto status = child.wait();
  if (!status) return systemFailure("waitpid");
  outcome.status = *status;
  return outcome;
}

std::unexpected<Error> failureOf(const Outcome& o) {
  if (WIFSIGNALED(o.status)) {
    return fail(fmt::format("jq stopped: it ran out of memory (the limit is {} GiB) or crashed (signal {})",
                            kJqMemoryLimit >> 30, WTERMSIG(o.status)));
  }
  // jq pads the quoted filter line with spaces; the message goes without.
  std::string message;
  // An error text of "a  \nb\n" becomes "a\nb". Blank lines at the start and end vanish, while
  // those in between stay.
  for (std::size_t start = 0; start < o.err.size();) {
    std::size_t end = o.err.find('\n', start);
    if (end == std::string::npos) end = o.err.size();
    std::string_view line(o.err.data() + start, end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    if (!message.empty()) message += '\n';
    message.append(line);
    start = end + 1;
  }
  while (!message.empty() && message.back() == '\n') message.pop_back();
  if (message.empty()) message = fmt::format("jq failed (exit status {})", WEXITSTATUS(o.status));
  return fail(message);
}

}  // namespace

// Uses a context of its own and sends no text; only the exit status matters, and any output is
// dropped.
std::expected<void, Error> checkFilter(const std::string& filter) {
  auto outcome = runHelper(Context{}, filter, {}, true);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (!WIFEXITED(outcome->status) || WEXITSTATUS(outcome->status) != 0) return failureOf(*outcome);
  return {};
}

// Results are returned only after exit status 0. On failure, output already collected is
// discarded, and on success the error stream is.
std::expected<std::string, Error> runFilter(const Context& ctx, const std::string& filter,
                                            std::string_view text) {
  auto outcome = runHelper(ctx, filter, text, false);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (!WIFEXITED(outcome->status) || WEXITSTATUS(outcome->status) != 0) return failureOf(*outcome);
  return std::move(outcome->out);
}

}  // namespace processors::jq
