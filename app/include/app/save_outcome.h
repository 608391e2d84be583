#pragma once

// What a save of a buffer did besides storing the text: the answer to the
// page's SaveCurrentBuffer and SaveBufferChanges, as the buffer's session
// (buffer_session.h) gives it.
//
// On the page: {"superseded": bool, "mismatch": bool, "message": string,
// "error": bool}. A failed save is not an outcome: the call fails with a
// message for the user instead.

#include <string>

namespace app {

struct SaveOutcome {
  // A newer save of the page was taken already; this text was not written.
  bool superseded = false;
  // Changes only: they do not fit the text the back end holds of the page;
  // nothing was written, and the page sends its whole text.
  bool mismatch = false;
  // Something the user should be told (where the text went, what was kept
  // aside); empty when there is nothing to tell. With a mismatch, why the
  // changes did not fit, for the log: the page is not told.
  std::string message;
  // The message reports a problem (the buffer could not be read) rather
  // than news.
  bool error = false;
};

}  // namespace app
