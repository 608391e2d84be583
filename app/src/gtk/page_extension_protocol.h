#pragma once

// What the window and its page extension (page_extension.cpp, loaded into
// the page's web process) say to each other. A large event value leaves
// the window twice: as a frame (raw_frame.h) in sealed shared memory
// (shared_frame.h), whose descriptor goes in a message to the extension
// under its ticket, and then as the page's call take(name, ticket). A
// large answer to a call (a whole stored buffer) goes the same way, the
// call's own answer then naming the ticket (status 202). The page first
// asks the extension, which turns the frame's strings into the page's
// strings where the bytes already are, and tells the window to drop its
// copy; only when the extension has none (it is missing, or the frame was
// refused) does the page fetch the value from the window.
//
//   message kFrameMessage, parameters (th): the ticket, and the index in
//     the message's descriptor list of the frame's memory
//   page global kPageGlobal, with take(ticket): [header, string...] or null
//
// The header is the frame's JSON (an object, as the frame reader checks it
// on the page); the strings are the frame's lifted strings in order.

#include <cstddef>
#include <string_view>

namespace app::gtk {

// The module's file, in the directory page_extension_dir.h finds.
inline constexpr std::string_view kPageExtensionFile = "scrivlet-page-extension.so";
inline constexpr std::string_view kFrameMessage = "scrivlet-frame";
inline constexpr const char* kFrameParameters = "(th)";
inline constexpr std::string_view kPageGlobal = "__scrivletNative";
// Frames held for the page at most; older ones are dropped (the page then
// fetches them).
inline constexpr std::size_t kHeldFrames = 8;

}  // namespace app::gtk
