/*
 * Keeps the latest text of one named buffer in memory and writes it to the store, taking saves
 * either as a whole text or as changes to the held one. Both kinds check the save number, settle
 * the destination, update the held text under mutex_, then wait in awaitWrite for a write that
 * covers them. The writer calls back into writeHeld, which locks mutex_ itself, so code here must
 * not wait on the writer while holding that lock. Changes that do not fit come back as a mismatch
 * and leave the held text as it was.
 */
#include "app/buffer_session.h"

#include <fmt/format.h>

#include <utility>

#include "text/large_text.h"

namespace app {

namespace {

std::string fileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

BufferSession::BufferSession(Store& store, std::string name)
    : store_(store), name_(std::move(name)), writer_([this] { return writeHeld(); }) {}

std::expected<std::string, Error> BufferSession::load() {
  // A page loaded again (its process crashed) reads what it saved last.
  writer_.drain();
  // Taken after the drain, not before: a round still to be written needs this mutex in writeHeld,
  // and the two would wait for each other.
  std::lock_guard lock(mutex_);
  // With the old number kept, a page that starts counting again would have its first saves
  // answered as superseded.
  newestTaken_.reset();
  held_.reset();
  heldNumber_.reset();
  heldDigest_.reset();
  runOutputRun_.reset();
  runOutput_.reset();
  loadFailed_ = false;
  recoveryPath_.clear();
  pendingNotice_.clear();
  keepOriginal_ = false;
  auto text = store_.loadNamedBuffer(name_);
  if (!text) {
    loadFailed_ = true;
    return text;
  }
  // The strict rule of the page bridge's writer, which replaces what fails
  // it: no overlong forms, surrogates or values past U+10FFFF. The digest
  // holds the text to that rule in the same pass, and is then ready for
  // the first save of changes, which would otherwise read a large buffer
  // whole while the user types.
  heldDigest_ = digestOf(*text);
  // No digest means the text is not valid UTF-8. It is then not held, so changes are answered with
  // a mismatch until a whole text is saved.
  keepOriginal_ = !heldDigest_;
  if (!keepOriginal_) {
    held_ = std::make_shared<std::string>(::text::largeCopy(*text));
    // The text as loaded counts as save 0, so the first changes after a load must name 0 as their
    // base.
    heldNumber_ = 0;
  }
  return text;
}

// Settles where the next write goes; the caller holds mutex_. It runs before the held text is
// touched, so a failure here leaves the session as it was.
std::expected<std::string, Error> BufferSession::saveDestination() {
  const std::string path = store_.bufferPath(name_);
  if (loadFailed_) {
    // The free name is looked up once per load. Later saves reuse it, rather than each finding the
    // last one's file in the way and picking another.
    if (recoveryPath_.empty()) {
      auto chosen = Store::freeName(path + ".recovered");
      if (!chosen) return std::unexpected(chosen.error());
      recoveryPath_ = std::move(*chosen);
      pendingNotice_ = fmt::format("{} could not be read, so this session's text is saved to {} instead",
                                   fileNameOf(path), recoveryPath_);
      pendingNoticeIsError_ = true;
    }
    return recoveryPath_;
  }
  if (keepOriginal_) {
    auto kept = keepOriginal(path);
    if (!kept) return std::unexpected(kept.error());
    // Cleared only after the copy succeeded: if it fails, the save fails too, and the next save
    // tries the copy again before anything is overwritten.
    keepOriginal_ = false;
    if (!kept->empty()) {
      pendingNotice_ = fmt::format(
          "The stored text had bytes that are not UTF-8, shown as \uFFFD; the file as it was is kept as {}",
          *kept);
      pendingNoticeIsError_ = false;
    }
  }
  return path;
}

std::expected<SaveOutcome, Error> BufferSession::saveText(std::string text,
                                                          std::optional<std::int64_t> sequence) {
  std::unique_lock lock(mutex_);
  // With save 7 taken, a late 6 or a repeated 7 is turned away here. A save without a number skips
  // this test and is taken.
  if (sequence && newestTaken_ && *sequence <= *newestTaken_) return SaveOutcome{.superseded = true};
  auto destination = saveDestination();
  if (!destination) return std::unexpected(destination.error());
  heldDestination_ = std::move(*destination);
  // A new string, not an assignment into the old one, which a write under way or a caller of
  // heldText may still be reading.
  held_ = std::make_shared<std::string>(std::move(text));
  heldNumber_ = sequence;
  // Left empty until changes arrive on this text, so a run of whole saves costs no hashing.
  heldDigest_.reset();
  if (sequence) newestTaken_ = sequence;
  return awaitWrite(lock, sequence);
}

std::expected<SaveOutcome, Error> BufferSession::saveChanges(const BufferChanges& changes,
                                                             std::int64_t sequence) {
  std::unique_lock lock(mutex_);
  if (newestTaken_ && sequence <= *newestTaken_) return SaveOutcome{.superseded = true};
  auto mismatch = [](std::string why) { return SaveOutcome{.mismatch = true, .message = std::move(why)}; };
  if (changes.run) return saveRunOutputChanges(changes, sequence, lock);
  if (!held_) return mismatch("the store holds no text of this page to change");
  // An empty heldNumber_ equals no base, so changes cannot build on an unnumbered save. With save
  // 5 held, changes based on 4 are refused as well.
  if (heldNumber_ != changes.base) {
    return mismatch(fmt::format("the changes are on save {}, the store holds {}", changes.base,
                                heldNumber_ ? fmt::format("save {}", *heldNumber_) : "an unnumbered save"));
  }
  // Worked out once per text sent whole, and kept up to date from then on.
  if (!heldDigest_) heldDigest_ = digestOf(*held_);
  if (!heldDigest_) return mismatch("the text the store holds is not valid UTF-8");
  // Settled before applyChanges, which may edit the held string in place: a failure afterwards
  // would leave a changed text under its old number.
  auto destination = saveDestination();
  if (!destination) return std::unexpected(destination.error());
  // On failure applyChanges has altered neither the text nor the digest, so the held save can
  // still serve as a base.
  if (auto applied = applyChanges(held_, *heldDigest_, changes.changes, {changes.length, changes.hash});
      !applied) {
    return mismatch(std::move(applied.error().message));
  }
  heldDestination_ = std::move(*destination);
  heldNumber_ = sequence;
  newestTaken_ = sequence;
  return awaitWrite(lock, sequence);
}

// Saves changes made to a run's output rather than to the held text. The caller has checked the
// sequence and passes its lock on mutex_, which awaitWrite releases.
std::expected<SaveOutcome, Error> BufferSession::saveRunOutputChanges(const BufferChanges& changes,
                                                                      std::int64_t sequence,
                                                                      std::unique_lock<std::mutex>& lock) {
  if (!runOutput_ || runOutputRun_ != changes.run) {
    return SaveOutcome{.mismatch = true,
                       .message = fmt::format("the changes are on the output of run {}, which the store "
                                              "does not hold",
                                              *changes.run)};
  }
  // An output that is not UTF-8 (decoded Base64, say) reached the page
  // with its stray bytes replaced: the page holds another text.
  auto digest = digestOf(*runOutput_);
  if (!digest) return SaveOutcome{.mismatch = true, .message = "the run's output is not valid UTF-8"};
  auto destination = saveDestination();
  if (!destination) return std::unexpected(destination.error());
  // Applied where it is (the store alone holds it), and only once they fit.
  if (auto applied = applyChanges(runOutput_, *digest, changes.changes, {changes.length, changes.hash});
      !applied) {
    return SaveOutcome{.mismatch = true, .message = std::move(applied.error().message)};
  }
  heldDestination_ = std::move(*destination);
  runOutputRun_.reset();
  // From here the output is the held text, and runOutput_ is empty: further changes must name this
  // save as their base, not the run.
  held_ = std::move(runOutput_);
  heldDigest_ = *digest;
  heldNumber_ = sequence;
  newestTaken_ = sequence;
  return awaitWrite(lock, sequence);
}

// Only the newest output is kept; changes on an earlier run then get a mismatch. The string is
// built before the lock to keep the locked part short.
void BufferSession::keepRunOutput(std::int64_t run, std::string text) {
  auto kept = std::make_shared<std::string>(std::move(text));
  std::lock_guard lock(mutex_);
  runOutputRun_ = run;
  runOutput_ = std::move(kept);
}

std::shared_ptr<const std::string> BufferSession::heldText(std::int64_t sequence) {
  std::lock_guard lock(mutex_);
  // Changes applied later make a new string while this one is shared.
  if (heldNumber_ != sequence) return nullptr;
  return held_;
}

// Expects mutex_ held through lock, and releases it for the wait.
std::expected<SaveOutcome, Error> BufferSession::awaitWrite(std::unique_lock<std::mutex>& lock,
                                                            std::optional<std::int64_t> sequence) {
  // Requested while mutex_ is still held, so the round cannot have read the held text before this
  // save was put there.
  const auto round = writer_.request();
  lock.unlock();
  auto written = writer_.waitFor(round);
  if (!written) return std::unexpected(written.error());
  SaveOutcome outcome;
  // A newer text than this one was written in its place.
  if (sequence && *written && **written > *sequence) {
    outcome.superseded = true;
    return outcome;
  }
  lock.lock();
  // Taking the notice empties it, so one caller reports it and later saves stay quiet.
  outcome.message = std::exchange(pendingNotice_, {});
  outcome.error = !outcome.message.empty() && pendingNoticeIsError_;
  return outcome;
}

// Runs on the thread of whichever caller carries out the round, with mutex_ free.
CoalescedWriter::Outcome BufferSession::writeHeld() {
  std::shared_ptr<const std::string> text;
  std::string destination;
  std::optional<std::int64_t> number;
  {
    std::lock_guard lock(mutex_);
    // Sharing the pointer lets the disk write go on without the lock. Changes applied meanwhile
    // see a second owner and build a new string instead of editing this one.
    text = held_;
    destination = heldDestination_;
    number = heldNumber_;
  }
  if (!text) return fail("nothing to save");
  if (auto written = store_.replaceFile(destination, *text); !written)
    return std::unexpected(written.error());
  return number;
}

// Copies the stored file aside before its first overwrite, and turns a failure into a message that
// says why the save was refused.
std::expected<std::string, Error> BufferSession::keepOriginal(const std::string& path) {
  const std::string base = path + ".original";
  auto kept = store_.keepCopy(path, base);
  if (!kept) {
    return fail(
        fmt::format("{} holds bytes that are not UTF-8, and saving would replace them, but it could not be "
                    "kept as {}: {}",
                    path, base, kept.error().message));
  }
  return kept;
}

}  // namespace app
