#pragma once

// The session of a buffer: the back end's copy of the text a page shows,
// and the rules by which the page's saves reach the buffer's file in the
// store (store.h). A page that loads the buffer starts a new session.
//
// - Order. Page calls run on worker threads, so saves can reach the
//   session in another order than the page sent them. The page numbers its
//   saves; a save whose number is not above the newest one taken is not
//   written (it is "superseded": a newer text is already stored or on its
//   way). Numbering starts afresh with every load, since a page that loads
//   is a new page. Saves without a number are always written.
// - Its text. The session holds the text the page shows, as far as saves
//   have told it: the text loaded (as save number 0), then each text
//   saved, with the number of the save that gave it. A save may then send
//   only the page's changes since an earlier save (see buffer_changes.h);
//   the session applies them when they are on the text it holds and give
//   the text the page says they give, and answers "mismatch" otherwise,
//   for the page to send its whole text. It holds nothing after a load
//   that failed or read bytes that are not UTF-8 (the page's text differs
//   from the file's then), so the first save of such a page sends the
//   whole text.
// - Writes. A save returns once its text, or a newer one, is on disk. The
//   file is still replaced whole each time; saves that arrive while a
//   write is running share the next write, which takes the newest text
//   (see coalesced_writer.h). Loading waits for the writes asked for
//   before it.
// - A buffer that could not be read is never written over: after a failed
//   load, saves go to a recovery file beside it ("00.buffer.recovered", or
//   "00.buffer.recovered.1" and so on when an earlier session's recovery
//   file is still there), and the first of them says so.
// - Bytes that are not UTF-8 cannot travel to the page; they come back as
//   U+FFFD. Before the first save after loading such a file, the file as
//   it was is kept as "00.buffer.original" (or the first free
//   "00.buffer.original.N": an existing one is never replaced), and that
//   save says so.
//
// One session per buffer; sessions of different buffers share the store
// and nothing else. Every operation may be called from any thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/buffer_changes.h"
#include "app/buffer_digest.h"
#include "app/coalesced_writer.h"
#include "app/error.h"
#include "app/save_outcome.h"
#include "app/store.h"

namespace app {

class BufferSession {
 public:
  // The session of the buffer `name` ("00") of the store, which outlives it.
  BufferSession(Store& store, std::string name);
  // Its writer refers to it.
  BufferSession(const BufferSession&) = delete;
  BufferSession& operator=(const BufferSession&) = delete;

  // Reads the buffer; a missing file is the empty text. Starts a new
  // session: save numbering restarts, and a failure to read sends later
  // saves to the recovery file.
  std::expected<std::string, Error> load();
  // Stores the text as the buffer. `sequence` is the page's number for
  // this save (see Order above); without one the text is always written.
  std::expected<SaveOutcome, Error> saveText(std::string text,
                                             std::optional<std::int64_t> sequence = std::nullopt);
  // Stores the text the page's changes make of the one it saved before
  // (see Its text above); `sequence` is this save's number.
  std::expected<SaveOutcome, Error> saveChanges(const BufferChanges& changes, std::int64_t sequence);
  // The text of save `sequence` when that is the text the session holds,
  // so that a command on the whole buffer need not carry it again; null
  // when it holds another text or none.
  std::shared_ptr<const std::string> heldText(std::int64_t sequence);
  // The output of the page's run `run`, a command on the whole of such a
  // text: the page's next save may then name it as the text its changes
  // are on (BufferChanges::run) instead of sending it. Only the newest is
  // kept, until a save takes it or the page loads again.
  void keepRunOutput(std::int64_t run, std::string text);

 private:
  // Keeps the loaded file aside before its bytes that are not UTF-8 are
  // written over; the name it took, or empty. The caller holds mutex_.
  std::expected<std::string, Error> keepOriginal(const std::string& path);
  // Where the next text goes, telling the page once when that is not the
  // buffer file. The caller holds mutex_.
  std::expected<std::string, Error> saveDestination();
  // The caller holds mutex_, and releases it while the write runs.
  std::expected<SaveOutcome, Error> awaitWrite(std::unique_lock<std::mutex>& lock,
                                               std::optional<std::int64_t> sequence);
  // saveChanges for changes on a run's output; the caller holds mutex_.
  std::expected<SaveOutcome, Error> saveRunOutputChanges(const BufferChanges& changes, std::int64_t sequence,
                                                         std::unique_lock<std::mutex>& lock);
  // The write of the held text, for writer_.
  CoalescedWriter::Outcome writeHeld();

  Store& store_;
  const std::string name_;
  std::mutex mutex_;  // guards the state below

  std::optional<std::int64_t> newestTaken_;  // number of the newest save taken
  // The page's text as far as saves told (see Its text): never changed in
  // place while a writer holds it too.
  std::shared_ptr<std::string> held_;
  std::optional<std::int64_t> heldNumber_;    // the save that gave it; 0: loaded
  std::optional<BufferDigest> heldDigest_;    // worked out at the load or the first saved changes
  std::optional<std::int64_t> runOutputRun_;  // the run whose output runOutput_ is
  std::shared_ptr<std::string> runOutput_;
  std::string heldDestination_;  // where the held text is to be written
  bool loadFailed_ = false;      // the last load could not read the file
  std::string recoveryPath_;     // chosen at the first save after a failed load
  std::string pendingNotice_;    // told by the next save that writes
  bool pendingNoticeIsError_ = false;
  bool keepOriginal_ = false;  // the loaded file has bytes that are not UTF-8
  CoalescedWriter writer_;     // last: its writes read the state above
};

}  // namespace app
