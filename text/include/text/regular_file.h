#pragma once

// Reading a file that must be a plain file on disk, safely whatever stands
// at its path. A path checked with stat() and then opened can be swapped
// in between, and an open() of a named pipe waits for a writer for ever,
// a device such as /dev/zero never ends, and a huge file fills memory. So
// the path is opened without waiting (O_NONBLOCK: a pipe opens at once, and
// a regular file reads as it always does), the descriptor itself is
// checked with fstat(), and the read stops one byte past the limit:
//
//   auto script = text::readRegularFile(path, 1 << 20);
//   if (!script && script.error().kind == text::FileError::Kind::TooLarge) ...
//   if (!script) log(script.error().message);   // "\"/x/a.tesk\" is a named pipe, ..."
//
// Symbolic links are followed unless the caller refuses them: a user may
// keep any of their files as a link into a folder of their own.
//
// Messages name the path quoted as in a message (quoting.h), so a name
// with a newline or an escape sequence cannot split or colour a log line.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "text/file_descriptor.h"

namespace text {

struct FileError {
  enum class Kind : unsigned char {
    System,      // a call failed; code is its errno (ENOENT: nothing there)
    NotRegular,  // a folder (code EISDIR), pipe, socket or device stands there
    TooLarge,    // more bytes than the reader's limit
  };
  Kind kind = Kind::System;
  int code = 0;
  std::string message;  // ready for the user, with the path
};

enum class Links : unsigned char { Follow, Refuse };

// A descriptor open for reading on the regular file at path. With
// Links::Refuse a link at path itself is refused (ELOOP).
std::expected<FileDescriptor, FileError> openRegularFile(const std::string& path,
                                                         Links links = Links::Follow);

// The bytes of the regular file at path, when it holds at most maxBytes.
// The room is sized from the file's size, not the limit, so reading many
// small files costs what they hold.
std::expected<std::string, FileError> readRegularFile(const std::string& path, std::size_t maxBytes,
                                                      Links links = Links::Follow);

// "1 MiB", "2 GiB", "1500 bytes": a size limit as a message says it.
std::string byteCountText(std::size_t bytes);

}  // namespace text
