#pragma once

// Sends work to GTK's main thread. GTK and WebKit may only be touched
// there; workers hand their results over with this.

#include <functional>

namespace app::gtk {

// Runs fn on the main thread: at once when called there, otherwise from
// the main loop, in the order of the calls.
void invokeOnMain(std::function<void()> fn);

}  // namespace app::gtk
