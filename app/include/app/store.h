#pragma once

// The buffer store: the scratch pad's text in one file of the
// application's directory inside the per-user configuration directory.
//
// Saving never writes the buffer file in place. Each save writes a new
// file beside it, "<file>.saving-<pid>", flushes it to disk and renames it
// over the buffer file, and saves are serialised; so whatever happens (two
// saves at once, the process killed mid-save, a full disk) the file holds
// exactly one complete text that was saved. A process killed mid-save
// leaves its temporary file behind; opening the store removes those whose
// process is gone. When the buffer file is a symbolic link the new file is
// made beside the link's final target and renamed over it, so the link
// stays a link. The new file takes the old one's permission bits.
//
// The current buffer (loadCurrentBuffer, saveCurrentBuffer,
// saveBufferChanges) also keeps some state for the page that shows it:
// - Order. Page calls run on worker threads, so saves can reach the store
//   in another order than the page sent them. The page numbers its saves;
//   a save whose number is not above the newest one taken is not written
//   (it is "superseded": a newer text is already stored or on its way).
//   Numbering starts afresh with every load, since a page that loads is a
//   new page. Saves without a number are always written.
// - Its text. The store holds the text the page shows, as far as saves
//   have told it: the text loaded (as save number 0), then each text saved,
//   with the number of the save that gave it. A save may then send only
//   the page's changes since an earlier save (see buffer_changes.h); the
//   store applies them when they are on the text it holds and give the text
//   the page says they give, and answers "mismatch" otherwise, for the page
//   to send its whole text. It holds nothing after a load that failed or
//   read bytes that are not UTF-8 (the page's text differs from the file's
//   then), so the first save of such a page sends the whole text.
// - Writes. A save returns once its text, or a newer one, is on disk. The
//   file is still replaced whole each time; saves that arrive while a write
//   is running share the next write, which takes the newest text (see
//   coalesced_writer.h). Loading waits for the writes asked for before it.
// - A buffer that could not be read is never written over: after a failed
//   load, saves go to a recovery file beside it ("00.buffer.recovered", or
//   "00.buffer.recovered.1" and so on when an earlier session's recovery
//   file is still there), and the first of them says so.
// - Bytes that are not UTF-8 cannot travel to the page; they come back as
//   U+FFFD. Before the first save after loading such a file, the file as
//   it was is kept as "00.buffer.original" (or the first free
//   "00.buffer.original.N": an existing one is never replaced), and that
//   save says so.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/buffer_changes.h"
#include "app/buffer_digest.h"
#include "app/coalesced_writer.h"
#include "app/error.h"

namespace app {

class Store {
 public:
  // What a save of the current buffer did besides storing the text.
  struct SaveOutcome {
    // A newer save was taken already; this text was not written.
    bool superseded = false;
    // Changes only: they do not fit the text the store holds (the reason
    // is in `notice`); nothing was written, and the page should send its
    // whole text.
    bool mismatch = false;
    // Something the user should be told (where the text went, what was
    // kept aside); empty when there is nothing to tell.
    std::string notice;
    // The notice reports a problem (the buffer could not be read) rather
    // than news.
    bool noticeIsError = false;
  };

  // Opens the store in the per-user directory, creating it when missing.
  static std::expected<Store, Error> openDefault();
  // Opens the store in the given directory, creating it when missing, and
  // removes temporary files left by saving processes that are gone.
  static std::expected<Store, Error> open(std::string dir);

  Store(Store&& other) noexcept;
  Store& operator=(Store&&) = delete;

  // Reads the current buffer; a missing file is the empty text. Starts a
  // new page session: save numbering restarts, and a failure to read sends
  // later saves to the recovery file.
  std::expected<std::string, Error> loadCurrentBuffer();
  // Stores the text as the current buffer. `sequence` is the page's number
  // for this save (see Order above); without one the text is always written.
  std::expected<SaveOutcome, Error> saveCurrentBuffer(std::string text,
                                                      std::optional<std::int64_t> sequence = std::nullopt);
  // Stores the text the page's changes make of the one it saved before
  // (see Its text above); `sequence` is this save's number.
  std::expected<SaveOutcome, Error> saveBufferChanges(const BufferChanges& changes, std::int64_t sequence);
  // The text of save `sequence` when that is the text the store holds, so
  // that a command on the whole buffer need not carry it again; null when
  // the store holds another text or none.
  std::shared_ptr<const std::string> heldText(std::int64_t sequence);
  // The output of the page's run `run`, a command on the whole of such a
  // text: the page's next save may then name it as the text its changes
  // are on (BufferChanges::run) instead of sending it. Only the newest is
  // kept, until a save takes it or the page loads again.
  void keepRunOutput(std::int64_t run, std::string text);

  // Any buffer by base name, without the page's session state.
  std::expected<std::string, Error> loadNamedBuffer(std::string_view name) const;
  std::expected<void, Error> saveNamedBuffer(std::string_view name, std::string_view text);

  // A small file of the application's own state beside the buffers (the
  // prompt's answers, the window's size), by file name; a missing file is
  // the empty text. Written as the buffers are: whole, atomically.
  std::expected<std::string, Error> loadStateFile(std::string_view fileName) const;
  std::expected<void, Error> saveStateFile(std::string_view fileName, std::string_view text);

  const std::string& storeDir() const { return storeDir_; }

 private:
  explicit Store(std::string dir);
  std::unique_ptr<CoalescedWriter> newWriter();
  std::string bufferPath(std::string_view name) const;
  std::string currentBufferPath() const;
  // The caller holds fileMutex_.
  std::expected<void, Error> replaceFile(const std::string& path, std::string_view text);
  // The caller holds mutex_.
  std::expected<std::string, Error> keepOriginal(const std::string& path);
  // Where the next text of the current buffer goes, telling the page once
  // when that is not the buffer file. The caller holds mutex_.
  std::expected<std::string, Error> saveDestination();
  // The caller holds mutex_, and releases it while the write runs.
  std::expected<SaveOutcome, Error> awaitWrite(std::unique_lock<std::mutex>& lock,
                                               std::optional<std::int64_t> sequence);
  // saveBufferChanges for changes on a run's output; the caller holds mutex_.
  std::expected<SaveOutcome, Error> saveRunOutputChanges(const BufferChanges& changes, std::int64_t sequence,
                                                         std::unique_lock<std::mutex>& lock);
  // The write of the held text, for writer_.
  CoalescedWriter::Outcome writeHeld();

  std::string storeDir_;
  int currentBufferIndex_ = 0;
  std::mutex mutex_;      // guards the session state below
  std::mutex fileMutex_;  // one file written at a time

  // Session state of the current buffer.
  std::optional<std::int64_t> newestTaken_;  // number of the newest save taken
  // The page's text as far as saves told (see Its text): never changed in
  // place while a writer holds it too.
  std::shared_ptr<std::string> held_;
  std::optional<std::int64_t> heldNumber_;    // the save that gave it; 0: loaded
  std::optional<BufferDigest> heldDigest_;    // worked out at the load or the first saved changes
  std::optional<std::int64_t> runOutputRun_;  // the run whose output runOutput_ is
  std::shared_ptr<std::string> runOutput_;
  std::string heldDestination_;              // where the held text is to be written
  std::unique_ptr<CoalescedWriter> writer_;  // refers to this store: made anew on a move
  bool loadFailed_ = false;                  // the last load could not read the file
  std::string recoveryPath_;                 // chosen at the first save after a failed load
  std::string pendingNotice_;                // told by the next save that writes
  bool pendingNoticeIsError_ = false;
  bool keepOriginal_ = false;  // the loaded file has bytes that are not UTF-8
};

// The application's directory: $XDG_CONFIG_HOME (or $HOME/.config) on
// Linux, $HOME/Library/Application Support on macOS, joined with the
// application identifier. Fails when neither variable gives a path.
std::expected<std::string, Error> defaultStoreDir();

inline constexpr const char* kAppIdentifier = "dev.scrivlet.scrivlet";

}  // namespace app
