// The page's extension, loaded by WebKit into the page's web process: it
// hands the page a large event value (a command's output, a whole buffer)
// without the bytes crossing into the page as a response body. A response
// from the page's own scheme reaches the page in pieces of a few kilobytes,
// one message each, and the page then decodes the UTF-8 in script: together
// several hundred milliseconds for ten megabytes. Here the frame arrives in
// one message, as shared memory, and its strings are made from its bytes
// by the engine's own decoder. See page_extension_protocol.h for the
// exchange; without this module the page fetches the value as before.
//
// Only our own page gets the global: the main frame of a document of the
// page's origin. The frames come from the window alone (messages to a page
// are sent by the program that owns the view), and are dropped once taken
// or once kHeldFrames newer ones wait.

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <glib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <charconv>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "page_extension_protocol.h"
#include "page_origin.h"

namespace {

using app::gtk::kHeldFrames;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;
using ValuePtr = std::unique_ptr<JSCValue, ObjectUnref>;

// The frames the window sent, oldest first, until the page takes them.
class FrameShelf {
 public:
  void put(std::uint64_t ticket, BytesPtr frame) {
    if (frames_.size() >= kHeldFrames) frames_.pop_front();
    frames_.emplace_back(ticket, std::move(frame));
  }

  BytesPtr take(std::uint64_t ticket) {
    for (auto it = frames_.begin(); it != frames_.end(); ++it) {
      if (it->first != ticket) continue;
      BytesPtr frame = std::move(it->second);
      frames_.erase(it);
      return frame;
    }
    return nullptr;
  }

 private:
  std::deque<std::pair<std::uint64_t, BytesPtr>> frames_;
};

// The number at index of a JS array, when it is a whole count that fits.
bool countAt(JSCValue* array, guint index, std::uint64_t& count) {
  ValuePtr item(jsc_value_object_get_property_at_index(array, index));
  if (!jsc_value_is_number(item.get())) return false;
  const double number = jsc_value_to_double(item.get());
  if (!(number >= 0 && number <= 9007199254740991.0) ||
      number != static_cast<double>(static_cast<std::uint64_t>(number))) {
    return false;
  }
  count = static_cast<std::uint64_t>(number);
  return true;
}

// The page's value of a frame: [header, string...], or null when the frame
// does not read (the page then asks the window, whose reader says why).
JSCValue* pageValueOf(JSCContext* context, GBytes* frame) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(frame, &size));
  const std::string_view body(data != nullptr ? data : "", size);
  const std::size_t lineEnd = body.substr(0, 13).find('\n');
  std::size_t headerBytes = 0;
  if (lineEnd == std::string_view::npos || lineEnd == 0 ||
      std::from_chars(body.data(), body.data() + lineEnd, headerBytes).ptr != body.data() + lineEnd ||
      headerBytes > body.size() - lineEnd - 1) {
    return jsc_value_new_null(context);
  }
  std::size_t offset = lineEnd + 1;
  const std::string headerText(body.substr(offset, headerBytes));
  offset += headerBytes;
  ValuePtr header(jsc_value_new_from_json(context, headerText.c_str()));
  if (header == nullptr || !jsc_value_is_object(header.get())) return jsc_value_new_null(context);
  ValuePtr raw(jsc_value_object_get_property(header.get(), "raw"));
  if (!jsc_value_is_array(raw.get())) return jsc_value_new_null(context);
  ValuePtr length(jsc_value_object_get_property(raw.get(), "length"));
  const auto count = static_cast<guint>(jsc_value_to_int32(length.get()));

  ValuePtr parts(jsc_value_new_array(context, G_TYPE_NONE));
  jsc_value_object_set_property_at_index(parts.get(), 0, header.get());
  for (guint i = 0; i < count; ++i) {
    ValuePtr entry(jsc_value_object_get_property_at_index(raw.get(), i));
    std::uint64_t bytes = 0;
    if (!jsc_value_is_array(entry.get()) || !countAt(entry.get(), 1, bytes) || bytes > body.size() - offset) {
      return jsc_value_new_null(context);
    }
    // A view of the frame's bytes: the engine decodes them into its string.
    BytesPtr piece(g_bytes_new_from_bytes(frame, offset, bytes));
    ValuePtr text(jsc_value_new_string_from_bytes(context, piece.get()));
    jsc_value_object_set_property_at_index(parts.get(), i + 1, text.get());
    offset += bytes;
  }
  if (offset != body.size()) return jsc_value_new_null(context);
  return parts.release();
}

using SharedShelf = std::shared_ptr<FrameShelf>;

void dropShelf(gpointer held) { delete static_cast<SharedShelf*>(held); }

JSCValue* takeFrame(double ticket, SharedShelf* shelf) {
  JSCContext* context = jsc_context_get_current();
  BytesPtr frame = ticket >= 0 ? (*shelf)->take(static_cast<std::uint64_t>(ticket)) : nullptr;
  if (frame == nullptr) return jsc_value_new_null(context);
  return pageValueOf(context, frame.get());
}

// The frame's memory, mapped read-only; the descriptor is closed either
// way. Null unless the memory is sealed against writes and shrinking, so
// that what the page reads cannot change or vanish under it.
BytesPtr mapSealed(int fd) {
  struct Mapping {
    void* at;
    std::size_t size;
  };
  const int seals = fcntl(fd, F_GET_SEALS);
  struct stat status {};
  void* at = MAP_FAILED;
  if (seals >= 0 && (seals & (F_SEAL_WRITE | F_SEAL_SHRINK)) == (F_SEAL_WRITE | F_SEAL_SHRINK) &&
      fstat(fd, &status) == 0 && status.st_size > 0) {
    // Mapped whole at once: page by page, the faults cost more than the copy.
    at = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  }
  close(fd);
  if (at == MAP_FAILED) return nullptr;
  auto* mapping = new Mapping{at, static_cast<std::size_t>(status.st_size)};
  return BytesPtr(g_bytes_new_with_free_func(
      at, mapping->size,
      +[](gpointer held) {
        auto* taken = static_cast<Mapping*>(held);
        munmap(taken->at, taken->size);
        delete taken;
      },
      mapping));
}

gboolean onMessage(WebKitWebPage* /*page*/, WebKitUserMessage* message, FrameShelf* shelf) {
  if (std::string_view(webkit_user_message_get_name(message)) != app::gtk::kFrameMessage) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (parameters == nullptr || fds == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(app::gtk::kFrameParameters))) {
    return TRUE;
  }
  guint64 ticket = 0;
  gint32 index = -1;
  g_variant_get(parameters, app::gtk::kFrameParameters, &ticket, &index);
  const int fd =
      index >= 0 && index < g_unix_fd_list_get_length(fds) ? g_unix_fd_list_get(fds, index, nullptr) : -1;
  if (fd < 0) return TRUE;
  if (BytesPtr frame = mapSealed(fd)) shelf->put(ticket, std::move(frame));
  return TRUE;
}

// Each page has its own frames: the window sends them to one page.
constexpr const char* kShelfKey = "scrivlet-frame-shelf";

void onPageCreated(WebKitWebExtension* /*extension*/, WebKitWebPage* page, gpointer /*data*/) {
  auto* shelf = new SharedShelf(std::make_shared<FrameShelf>());
  g_object_set_data_full(G_OBJECT(page), kShelfKey, shelf, dropShelf);
  g_signal_connect(page, "user-message-received", G_CALLBACK(onMessage), shelf->get());
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer /*data*/) {
  const char* uri = webkit_frame_get_uri(frame);
  auto* shelf = static_cast<SharedShelf*>(g_object_get_data(G_OBJECT(page), kShelfKey));
  if (shelf == nullptr || !webkit_frame_is_main_frame(frame) || uri == nullptr ||
      !app::bridge::isPageUri(uri)) {
    return;
  }
  std::unique_ptr<JSCContext, ObjectUnref> context(
      webkit_frame_get_js_context_for_script_world(frame, world));
  // The function holds the shelf too: the page's script may keep it.
  ValuePtr take(jsc_value_new_function(context.get(), "take", G_CALLBACK(takeFrame), new SharedShelf(*shelf),
                                       dropShelf, JSC_TYPE_VALUE, 1, G_TYPE_DOUBLE));
  ValuePtr native(jsc_value_new_object(context.get(), nullptr, nullptr));
  jsc_value_object_define_property_data(native.get(), "take", JSC_VALUE_PROPERTY_ENUMERABLE, take.get());
  ValuePtr global(jsc_context_get_global_object(context.get()));
  jsc_value_object_define_property_data(global.get(), app::gtk::kPageGlobal.data(),
                                        JSC_VALUE_PROPERTY_ENUMERABLE, native.get());
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
}
