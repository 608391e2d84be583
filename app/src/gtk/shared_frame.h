#pragma once

// A frame (raw_frame.h) in sealed shared memory. The window hands a large
// event value to the page's extension as the file descriptor of its frame
// (see page_extension_protocol.h): nothing of it is copied into a message,
// which for ten megabytes held the window's thread for a tenth of a second.
// The memory is sealed once written, so the web process that maps it may
// rely on it neither changing nor shrinking. The window reads the same
// mapping when the page fetches the value instead.
//
// Where no shared memory can be made, the frame is held as a string and
// has no descriptor: the page then fetches it.

#include <memory>
#include <string>
#include <string_view>

#include "page_side.h"
#include "raw_frame.h"

namespace app::gtk {

class SharedFrame final : public bridge::HeldFrame {
 public:
  static std::shared_ptr<const SharedFrame> write(const bridge::RawFrameParts& parts);

  SharedFrame(const SharedFrame&) = delete;
  SharedFrame& operator=(const SharedFrame&) = delete;
  ~SharedFrame() override;

  std::string_view bytes() const override;
  bool shareable() const override { return fd_ >= 0; }
  // The sealed memory's descriptor, owned by this frame; -1 when the frame
  // is held as a string.
  int fd() const { return fd_; }

 private:
  SharedFrame() = default;

  int fd_ = -1;
  void* mapped_ = nullptr;
  std::size_t size_ = 0;
  std::string held_;  // when there is no shared memory
};

}  // namespace app::gtk
