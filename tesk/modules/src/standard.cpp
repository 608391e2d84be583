#include "tesk/modules/modules.h"

namespace tesk::modules {

std::vector<InstOption> standardModules(LogMessageHandler log) {
  return {
      withModule("csv", csvModule()),
      withModule("fns", fnsModule()),
      withModule("fs", fsModule()),
      withModule("itrs", itrsModule()),
      withModule("lists", listsModule()),
      withModule("log", logModule(std::move(log))),
      withModule("os", osModule(builtinOSProvider())),
      withModule("strs", strsModule()),
      withModule("time", timeModule()),
  };
}

}  // namespace tesk::modules
