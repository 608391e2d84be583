#pragma once

// Where the running code is on the machine stack, for the evaluator's
// stack guard. The address of a local will not do: the address sanitizer,
// to catch a use after return, may keep locals in a "fake stack" on the
// heap, and the guard comparing such an address with the stack's bounds
// would never fire, letting deep recursion run off the real stack. The
// frame address is always on the real stack.

namespace tesk {

// Always inlined, so it is the caller's own frame.
[[gnu::always_inline]] inline const char* stackAddress() {
  return static_cast<const char*>(__builtin_frame_address(0));
}

}  // namespace tesk
