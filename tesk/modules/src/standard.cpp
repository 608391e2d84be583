/*
 * Builds the list of options that puts each standard module under its name. Every call makes new
 * modules, so two lists share neither the generator of rand nor the pattern cache of re.
 */
#include "tesk/modules/modules.h"

namespace tesk::modules {

// The handler is moved into the log module, its one user here.
std::vector<InstOption> standardModules(LogMessageHandler log) {
  return {
      withModule("csv", csvModule()),
      withModule("fmt", fmtModule()),
      withModule("fns", fnsModule()),
      withModule("fs", fsModule()),
      withModule("hash", hashModule()),
      withModule("html", htmlModule()),
      withModule("itrs", itrsModule()),
      withModule("json", jsonModule()),
      withModule("lists", listsModule()),
      withModule("log", logModule(std::move(log))),
      withModule("os", osModule(builtinOSProvider())),
      withModule("rand", randModule()),
      withModule("re", reModule()),
      withModule("strs", strsModule()),
      withModule("time", timeModule()),
      withModule("url", urlModule()),
  };
}

}  // namespace tesk::modules
