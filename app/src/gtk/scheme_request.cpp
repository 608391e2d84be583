/*
 * Reads a request's body in growing chunks and finishes requests with a status and bytes. An
 * Answer holds its own reference to the request from construction until it finishes it. That
 * happens through finish, or, when nobody answered, through the destructor, which hands a 503 to
 * the main thread.
 */
#include "scheme_request.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "main_thread.h"
#include "text/large_text.h"

namespace app::gtk {

namespace {

const char* reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 202:
      return "Accepted";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Content Too Large";
    case 422:
      return "Unprocessable Content";
    case 503:
      return "Service Unavailable";
    default:
      return "Internal Server Error";
  }
}

void finishRequest(WebKitURISchemeRequest* request, int status, std::string body) {
  // The body moves to the heap because the bytes object borrows its memory instead of copying it.
  // The string is deleted when the last reference to the bytes goes, which may be after this
  // function returns.
  auto* held = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      held->data(), held->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reasonOf(status));
  webkit_uri_scheme_response_set_content_type(
      response, status == 200 || status == 202 ? "application/octet-stream" : "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

std::expected<std::string, Error> readBody(GInputStream* stream, std::size_t limit) {
  std::string body;
  if (stream == nullptr) return body;
  // Most bodies are a few hundred bytes: the first read's room comes from
  // memory the allocator reuses. A megabyte of fresh room for each of them
  // cost several milliseconds in page faults. Large bodies double the room.
  constexpr std::size_t kFirstChunk = std::size_t{64} << 10;
  constexpr std::size_t kLargestChunk = std::size_t{16} << 20;
  std::size_t chunk = kFirstChunk;
  for (;;) {
    const std::size_t had = body.size();
    // Checked before each further read, so an oversized body is given up at most one chunk past
    // the limit. The chunks run 64 KiB, 128 KiB, 256 KiB and so on up to 16 MiB.
    if (had > limit) return fail(fmt::format("the request is larger than {} bytes", limit));
    ::text::reserveLarge(body, had + chunk);
    body.resize(had + chunk);
    gsize got = 0;
    GError* error = nullptr;
    const gboolean read = g_input_stream_read_all(stream, body.data() + had, chunk, &got, nullptr, &error);
    body.resize(had + got);
    if (!read) {
      std::string message = error != nullptr ? error->message : "unknown error";
      if (error != nullptr) g_error_free(error);
      return fail("cannot read the request: " + message);
    }
    // Without an error, a short count means the end of the stream. A body of exactly 64 KiB fills
    // the first chunk and needs a second read, which gets 0 bytes.
    if (got < chunk) break;
    chunk = std::min(chunk * 2, kLargestChunk);
  }
  if (body.size() > limit) return fail(fmt::format("the request is larger than {} bytes", limit));
  return body;
}

Answer::Answer(WebKitURISchemeRequest* request)
    : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}

Answer::~Answer() {
  if (request_ == nullptr) return;
  // Unanswered: the call never completes on the page otherwise.
  invokeOnMain([request = request_] {
    finishRequest(request, 503, "The back end stopped before answering");
    g_object_unref(request);
  });
}

void Answer::finish(int status, std::string body) {
  if (request_ == nullptr) return;
  finishRequest(request_, status, std::move(body));
  // Clearing the pointer makes a second finish, and the destructor, do nothing.
  g_object_unref(std::exchange(request_, nullptr));
}

}  // namespace app::gtk
