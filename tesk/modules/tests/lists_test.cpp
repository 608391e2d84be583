/*
 * Checks the list commands by running short scripts and comparing the printed result or error.
 * Several commands take iterators as well as lists, and the cases show where the two differ. Error
 * texts are compared literally, including their odd spellings, so a change of wording in the
 * module must be matched here.
 */
#include <gtest/gtest.h>

#include "script_cases.h"

namespace tesk::modules {
namespace {

using test_support::expectCases;
using test_support::textModules;

// Appending changes the given list in place, while () starts a new one. A list given as a value
// goes in as a single item. A sequence can be read as a list but not appended to, so it is
// refused.
TEST(Lists, Append) {
  expectCases(textModules(), {
                                 {"lists:append () 1 2", "[1 2]"},
                                 {"l = [a]; lists:append $l b c; $l", "[a b c]"},
                                 {"lists:append [] [x y]", "[[x y]]"},
                                 {"lists:append [a]", "[a]"},
                                 {"lists:append abc 1", "error: expected mutable list"},
                                 {"lists:append (seq 3) 1", "error: expected mutable list"},
                                 {"lists:append", "error: wrong number of arguments"},
                             });
}

// A negative count leaves out that many items from the end: -2 of five keeps 5 - 2 = 3, and -7
// stops at none. An iterator has no known end to count from, so it refuses negative counts. A
// count of 0 gives [] even for a value that is no list.
TEST(Lists, First) {
  expectCases(textModules(),
              {
                  {"lists:first [1 2 3 4 5] 2", "[1 2]"},
                  {"lists:first [1 2 3 4 5] -2", "[1 2 3]"},
                  {"lists:first [1 2 3 4 5] -7", "[]"},
                  {"lists:first [1 2 3] 10", "[1 2 3]"},
                  {"lists:first nothing 0", "[]"},
                  {"lists:first (itrs:from [a b c]) 2", "[a b]"},
                  {"lists:first (itrs:from [a b c]) 5", "[a b c]"},
                  {"lists:first (itrs:from [a]) -1", "error: negative counts not supported on iters"},
                  {"lists:first abc 1", "error: expected listable"},
                  {"lists:first [1] x", "error: invalid arg"},
              });
}

// Only the items asked for are pulled; reading one ahead would lose b here.
TEST(Lists, FirstLeavesTheRestOfAnIterator) {
  expectCases(textModules(), {{"i = itrs:from [a b c]; lists:first $i 1; itrs:to-list $i", "[b c]"}});
}

// The last group may be short, as 7 items in threes give 3, 3 and 1. The size is checked before
// the source, so abc with size 0 reports the size.
TEST(Lists, Batch) {
  expectCases(textModules(), {
                                 {"lists:batch [1 2 3 4 5 6 7] 3", "[[1 2 3] [4 5 6] [7]]"},
                                 {"lists:batch [1 2] 5", "[[1 2]]"},
                                 {"lists:batch [] 2", "[]"},
                                 {"lists:batch (itrs:from [a b c]) 2", "[[a b] [c]]"},
                                 {"lists:batch [1] 0", "error: group size must be > 0"},
                                 {"lists:batch abc 0", "error: group size must be > 0"},
                                 {"lists:batch abc 1", "error: expected listable"},
                             });
}

// The first of equal items is kept. The empty string and 0 count as equal, so the pair shrinks to
// whichever came first, and [""] prints as []. The string "1" and the integer 1 stay apart.
TEST(Lists, Uniq) {
  expectCases(textModules(), {
                                 {"lists:uniq [a 1 a 2 1]", "[a 1 2]"},
                                 {"lists:uniq [\"\" 0]", "[]"},
                                 {"len (lists:uniq [\"\" 0])", "1"},
                                 {"index (lists:uniq [0 \"\"]) 0", "0"},
                                 {"lists:uniq [\"1\" 1]", "[1 1]"},
                                 {"lists:uniq (itrs:from [b b a])", "[b a]"},
                                 {"lists:uniq [a ()]", "error: expected string or int"},
                                 {"lists:uniq [[a]]", "error: expected string or int"},
                                 {"lists:uniq abc", "error: expected listable"},
                             });
}

// One number takes items from the front, or from the back when negative. Two give a start and an
// end that is left out: 1 and -1 on five items mean 1 up to 5 - 1 = 4, so b, c and d. Ends out of
// range are clamped, and a reversed range is empty.
TEST(Lists, Sublist) {
  expectCases(textModules(), {
                                 {"lists:sublist [a b c d e] 1 -1", "[b c d]"},
                                 {"lists:sublist [a b c d e] 2", "[a b]"},
                                 {"lists:sublist [a b c d e] -2", "[d e]"},
                                 {"lists:sublist [a b c d e] 3 1", "[]"},
                                 {"lists:sublist [a b c] -10 10", "[a b c]"},
                                 {"l = [a b c]; lists:sublist $l 0 1; $l", "[a b c]"},
                                 {"lists:sublist abc 1", "error: exepected listable"},
                             });
}

// Counts from the script are checked against the size limit before any
// storage is taken; the error is one `try` handles.
TEST(Lists, HugeCountsFailCleanly) {
  // The limit is 2^24 items and applies to the result, not the source: the last case takes 3 items
  // from the same huge sequence and succeeds.
  const char* tooMany = "list exceeds 16777216 items";
  expectCases(textModules(),
              {
                  {"try { lists:first (seq 100000000000) 100000000000 } catch { |e| str $e }", tooMany},
                  {"try { lists:sublist (seq 100000000000) 0 100000000000 } catch { |e| str $e }", tooMany},
                  {"try { lists:sublist (seq 100000000000) -100000000000 } catch { |e| str $e }", tooMany},
                  {"try { lists:batch (seq 100000000000) 1 } catch { |e| str $e }", tooMany},
                  {"len (lists:first (seq 100000000000) 3)", "3"},
              });
}

// Even when the count covers the whole list, the result is a copy, so appending to it leaves the
// source alone.
TEST(Lists, ResultsAreNewLists) {
  expectCases(textModules(), {{"l = [a b]; m = (lists:first $l 5); lists:append $m c; $l", "[a b]"}});
}

}  // namespace
}  // namespace tesk::modules
