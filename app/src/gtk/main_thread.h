#pragma once

// Sends work to GTK's main thread. GTK and WebKit may only be touched
// there; workers hand their results over with this.

#include <functional>

namespace app::gtk {

// Runs fn on the main thread from the main loop, in the order of the
// calls (also when called on the main thread itself).
void invokeOnMain(std::function<void()> fn);

}  // namespace app::gtk
