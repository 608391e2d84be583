#pragma once

// The time commands that read and write layouts: time:parse with a layout
// (strftime's conversions: %Y-%m-%d %H:%M:%S %z ...), time:format TIME
// LAYOUT ?-zone NAME? and time:add TIME SECONDS.

#include <string>

#include "tesk/inst.h"

namespace tesk::modules {

void addLayoutCommands(Module& m);

// The instant TEXT gives read with LAYOUT, in the offset the text names
// (UTC when it names none).
Result<HostValue> parseTimeWithLayout(const std::string& text, const std::string& layout);

}  // namespace tesk::modules
