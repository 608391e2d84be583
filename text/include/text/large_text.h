#pragma once

// Room for a large text. Every page of fresh memory costs a fault on first
// touch, and on a virtual machine that costs ten times the copy into it:
// ten megabytes take 40 ms in faults against 1 ms in huge pages. The room
// is asked of the kernel in huge pages where it allows them; the text
// then grows into it like any string.

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Reserves capacity bytes in s, in huge pages where the kernel has them
// on request, when capacity is large enough for that to pay; what s holds
// is kept. Growing a string by its own reserve or append would copy it into
// room of small pages.
void reserveLarge(std::string& s, std::size_t capacity);

// A copy of text made in such room.
std::string largeCopy(std::string_view text);

}  // namespace text
