// The built-in OS provider: the process environment and programs started
// with posix_spawn (an argument vector, no shell in between).
//
// A run feeds standard input from a pipe (or the null device), collects
// standard output from another, and sends standard error to the null device.
// One poll loop does both, so a program that writes much before it reads
// never deadlocks against us, and it wakes often enough to notice a
// cancelled context, kill the program and reap it.

#include "tesk/modules/os_provider.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "errno_text.h"
#include "text/file_descriptor.h"

extern char** environ;

namespace tesk::modules {
namespace {

constexpr int kPollMillis = 20;

using Fd = ::text::FileDescriptor;

Result<std::pair<Fd, Fd>> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(fmt::format("pipe: {}", errnoText(errno)));
  return std::pair<Fd, Fd>(Fd(fds[0]), Fd(fds[1]));
}

// Kills and reaps a child that is still running when a run ends early.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      reap(0);
    }
  }
  // Waits for the child (without blocking when flags has WNOHANG); true once
  // it has ended, with its status.
  bool reap(int flags) {
    for (;;) {
      const pid_t r = ::waitpid(pid_, &status_, flags);
      if (r == pid_) {
        pid_ = -1;
        return true;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {  // cannot happen for our own child; count it as gone
        pid_ = -1;
        status_ = 0;
        return true;
      }
      return false;
    }
  }
  [[nodiscard]] int status() const { return status_; }

 private:
  pid_t pid_;
  int status_ = 0;
};

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end
// the whole process. While a run lasts the signal is blocked for this
// thread; one it raised is taken back before the mask is restored.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  ~SigpipeBlock() {
    if (!wasPending_) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec zero{0, 0};
      while (sigtimedwait(&pipe, nullptr, &zero) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t old_;
  bool wasPending_ = false;
};

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    std::string name = ::strsignal(WTERMSIG(status));
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return "signal: " + name;
  }
  return fmt::format("wait status {}", status);
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

class BuiltinProgram final : public Program {
 public:
  BuiltinProgram(Context ctx, std::string path, std::vector<std::string> argv)
      : ctx_(std::move(ctx)), path_(std::move(path)), argv_(std::move(argv)) {}

  Result<std::string> output(const std::optional<std::string>& input) override {
    if (ctx_.cancelled()) return fail(ctx_.error());
    auto outPipe = makePipe();
    if (!outPipe) return std::unexpected(outPipe.error());
    auto& [outRead, outWrite] = *outPipe;
    Fd inRead, inWrite;
    if (input) {
      auto inPipe = makePipe();
      if (!inPipe) return std::unexpected(inPipe.error());
      inRead = std::move(inPipe->first);
      inWrite = std::move(inPipe->second);
    }

    SpawnSetup setup;
    if (input) {
      posix_spawn_file_actions_adddup2(&setup.actions, inRead.get(), STDIN_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The program starts with no blocked signals and the default action for
    // SIGPIPE, whatever this process does with them.
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &pipe);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(argv_.size() + 1);
    for (auto& a : argv_) argv.push_back(a.data());
    argv.push_back(nullptr);

    SigpipeBlock sigpipe;
    pid_t pid = 0;
    if (int rc = ::posix_spawn(&pid, path_.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
        rc != 0) {
      return fail(fmt::format("fork/exec {}: {}", path_, errnoText(rc)));
    }
    Child child(pid);
    inRead.reset();
    outWrite.reset();
    if (inWrite) ::fcntl(inWrite.get(), F_SETFL, O_NONBLOCK);
    if (input && input->empty()) inWrite.reset();

    std::string out;
    size_t written = 0;
    char buf[64 * 1024];
    while (outRead || inWrite) {
      pollfd fds[2];
      nfds_t n = 0;
      if (outRead) fds[n++] = {outRead.get(), POLLIN, 0};
      if (inWrite) fds[n++] = {inWrite.get(), POLLOUT, 0};
      const int ready = ::poll(fds, n, kPollMillis);
      if (ctx_.cancelled()) return fail(ctx_.error());  // the Child kills the program
      if (ready < 0) {
        if (errno == EINTR) continue;
        return fail(fmt::format("poll: {}", errnoText(errno)));
      }
      for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].revents == 0) continue;
        if (outRead && fds[i].fd == outRead.get()) {
          const ssize_t got = ::read(outRead.get(), buf, sizeof buf);
          if (got > 0) {
            out.append(buf, static_cast<size_t>(got));
          } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            outRead.reset();
          }
        } else if (inWrite && fds[i].fd == inWrite.get()) {
          const ssize_t put = ::write(inWrite.get(), input->data() + written, input->size() - written);
          if (put > 0) written += static_cast<size_t>(put);
          // A program that stops reading early has simply not wanted the
          // rest of its input.
          if ((put < 0 && errno != EINTR && errno != EAGAIN) || written == input->size()) inWrite.reset();
        }
      }
    }
    while (!child.reap(WNOHANG)) {
      if (ctx_.cancelled()) return fail(ctx_.error());
      ::poll(nullptr, 0, kPollMillis / 4);
    }
    const int status = child.status();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(describeStatus(status));
    return out;
  }

 private:
  Context ctx_;
  std::string path_;
  std::vector<std::string> argv_;
};

// Empty when path names an executable regular file, else the reason.
std::optional<int> notExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0 || ::access(path.c_str(), X_OK) != 0) return EACCES;
  return std::nullopt;
}

Result<std::string> lookPath(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (auto err = notExecutable(name)) return fail(fmt::format("exec: \"{}\": {}", name, errnoText(*err)));
    return name;
  }
  if (!name.empty()) {
    const char* env = std::getenv("PATH");
    std::string_view path = env ? env : "";
    while (!path.empty()) {
      const size_t colon = path.find(':');
      const std::string_view dir = path.substr(0, colon);
      path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
      // Relative entries (an empty one means ".") would run whatever the
      // working directory holds; only absolute directories are searched.
      if (dir.empty() || dir[0] != '/') continue;
      std::string candidate = fmt::format("{}/{}", dir, name);
      if (!notExecutable(candidate)) return candidate;
    }
  }
  return fail(fmt::format("exec: \"{}\": executable file not found in $PATH", name));
}

class BuiltinOSProvider final : public OSProvider {
 public:
  std::optional<std::string> lookupEnv(const std::string& name) override {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  }

  Result<std::unique_ptr<Program>> exec(const Context& ctx, const std::string& name,
                                        const std::vector<std::string>& args) override {
    auto path = lookPath(name);
    if (!path) return std::unexpected(path.error());
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(name);
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<BuiltinProgram>(ctx, std::move(*path), std::move(argv));
  }
};

}  // namespace

std::shared_ptr<OSProvider> builtinOSProvider() { return std::make_shared<BuiltinOSProvider>(); }

}  // namespace tesk::modules
