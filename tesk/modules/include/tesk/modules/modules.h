#pragma once

// The optional command sets of the Tesk interpreter. Each function returns a
// module: a table from command name to host command, installed with
// tesk::withModule so that scripts call "strs:to-upper", "csv:each-record"
// and so on.
//
//   tesk::Inst inst(tesk::modules::standardModules());
//   inst.evalString(ctx, R"("abc" | strs:to-upper)");  // ABC
//
// The text and collection modules (strs, lists, itrs, fns, json, fmt) and
// time keep no state at all; re keeps the patterns it compiled and rand its
// generator, each per module instance. The system modules are built around what the host hands in:
// csv and fs read files through a FileSystem (the operating system's unless
// another is given), os asks an OSProvider for the environment and for
// programs, and log hands every message to a LogMessageHandler.
//
// The application and the tesk runner add one more module, cmds, which runs
// the scratch pad's processors (cmds:run KEY TEXT ?ANSWER?, cmds:list); it
// stands on the processors, so it lives with them, in
// processors/commands/cmds_module.h.
//
// Arguments follow one set of rules for every command: too few positional
// arguments fail with "wrong number of arguments", surplus ones are
// ignored, a piped value is the first argument, and a switch (-max 2) counts
// only when exactly one value follows it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tesk/inst.h"
#include "tesk/modules/file_system.h"
#include "tesk/modules/os_provider.h"

namespace tesk::modules {

// strs: to-upper, to-lower, trim, split, join, has-prefix, has-suffix,
// trim-prefix, trim-suffix, substr, replace, whose positions count bytes;
// and chars, count, slice, index, contains, repeat, reverse, lines, words,
// which count characters; and the case styles to-camel, to-pascal,
// to-snake, to-kebab, to-constant, to-title, to-slug.
Module strsModule();
// lists: append, first, batch, uniq, sublist, sort, reverse, zip,
// enumerate, count, tally.
Module listsModule();
// re: match, find, find-all, groups, replace, split, quote; RE2 syntax,
// compiled once per pattern and instance of the module.
Module reModule();
// json: parse, stringify. Numbers that are not 64-bit integers keep their
// text (json_number.h).
Module jsonModule();
// rand: int, choice, shuffle, uuid, seed. Each module instance owns one
// generator; a seeded one repeats its sequence.
Module randModule();
// fmt: sprintf, pad-left, pad-right; widths count characters.
Module fmtModule();
// hash: md5, sha1, sha256, sha512 (hex), hmac-sha256 KEY TEXT.
Module hashModule();
// url: encode, decode, parse (a hash of the parts), query (pairs to a query).
Module urlModule();
// html: escape, unescape.
Module htmlModule();
// itrs: from, tap, to-list.
Module itrsModule();
// fns: ident, uni; both return function values.
Module fnsModule();
// csv: each-record. A null file system means the operating system's files.
Module csvModule(std::shared_ptr<FileSystem> fs = nullptr);
// fs: lines. A null file system means the operating system's files.
Module fsModule(std::shared_ptr<FileSystem> fs = nullptr);
// os: env, exec.
Module osModule(std::shared_ptr<OSProvider> provider);
// log: puts.
using LogMessageHandler = std::function<Result<void>(const std::string& message)>;
Module logModule(LogMessageHandler handler);
// Writes each message as one line of the process log on standard error,
// "2026/12/15 14:03:59 message"; never fails.
LogMessageHandler defaultLogHandler();
// time: from-unix, to-unix, now, sleep, parse, format, add.
Module timeModule();

// Every module above, installed in name order, with the operating system's
// files, the built-in OS provider and the given log sink.
std::vector<InstOption> standardModules(LogMessageHandler log = defaultLogHandler());

}  // namespace tesk::modules
