#pragma once

// What the os module asks of the operating system: environment variables
// and programs to run. The built-in provider uses the real environment and
// starts programs directly with an argument vector, never through a shell,
// so no quoting, globbing, variables or pipes are interpreted.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tesk/context.h"
#include "tesk/error.h"

namespace tesk::modules {

// A program prepared to run, not yet started.
class Program {
 public:
  virtual ~Program() = default;
  // Runs the program to its end with `input` on its standard input (the
  // null device when absent) and returns everything it wrote to standard
  // output; standard error is discarded. Fails with "exit status N" for a
  // non-zero exit, and with the context's failure after killing the program
  // when the context is cancelled first.
  virtual Result<std::string> output(const std::optional<std::string>& input) = 0;
};

class OSProvider {
 public:
  virtual ~OSProvider() = default;
  // The variable's value, or nothing when it is not set.
  virtual std::optional<std::string> lookupEnv(const std::string& name) = 0;
  // Prepares `name` with the arguments, bound to ctx for cancellation.
  virtual Result<std::unique_ptr<Program>> exec(const Context& ctx, const std::string& name,
                                                const std::vector<std::string>& args) = 0;
};

// The process's environment and real programs. A name without "/" is looked
// up in the absolute directories of PATH; a name that is not found fails
// with `exec: "name": executable file not found in $PATH`. The program
// inherits the environment and working directory.
std::shared_ptr<OSProvider> builtinOSProvider();

}  // namespace tesk::modules
