#pragma once

// HTML's character references, both ways.
//
// Escaping replaces the five characters that can end a text or an
// attribute value: & < > " ' become &amp; &lt; &gt; &quot; &#39;.
//
// Unescaping follows the HTML5 rules for text: every named reference of
// the standard's table (2,231 names, among them the legacy ones that may
// go without their ";": "&copy" and "&amp"), the longest name that
// starts a run of name characters when the whole run is not a name
// ("&notit;" is "¬it;"), decimal and hex references with or without their
// ";", and the standard's repairs of numeric references: the numbers
// 0x80 to 0x9F that Windows-1252 gives a character (&#128; is €), U+FFFD
// for 0, surrogates and numbers past U+10FFFF, and nothing for the
// non-characters and most controls. Anything else starting with "&" stays
// as it is. The text is scanned once; a run of name characters is at most
// 32 characters long, as in the standard's tokenizer tables.
//
//   transforms::htmlUnescape("&lt;b&gt; &amp;amp; &#x1F600;") == "<b> &amp; 😀"

#include <string>
#include <string_view>

namespace transforms {

void appendHtmlEscaped(std::string& out, std::string_view text);
std::string htmlEscape(std::string_view text);

void appendHtmlUnescaped(std::string& out, std::string_view text);
std::string htmlUnescape(std::string_view text);

}  // namespace transforms
