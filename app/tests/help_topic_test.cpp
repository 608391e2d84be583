/*
 * Checks how a help topic such as "tesk#nil-nil-2" is taken apart and what is refused.
 * parseHelpTopic() yields a document and an anchor, empty if no section was given, or else an
 * error; helpPagePath() turns an accepted topic into the address of the help page. One table lists
 * topics that pass, the other topics that fail with their exact messages.
 */
#include "app/help_topic.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

TEST(HelpTopic, ReadsADocumentAndAnOptionalSection) {
  struct Case {
    const char* topic;
    const char* document;
    const char* anchor;
    const char* path;
  };
  const Case cases[] = {
      {"tesk", "tesk", "", "help.html#tesk"},
      {"templates", "templates", "", "help.html#templates"},
      {"commands", "commands", "", "help.html#commands"},
      {"commands#lines-keep-substring-matching", "commands", "lines-keep-substring-matching",
       "help.html#commands/lines-keep-substring-matching"},
      {"tesk#nil-nil-2", "tesk", "nil-nil-2", "help.html#tesk/nil-nil-2"},
  };
  for (const auto& c : cases) {
    auto topic = parseHelpTopic(c.topic);
    ASSERT_TRUE(topic) << c.topic << ": " << topic.error().message;
    EXPECT_EQ(topic->document, c.document);
    EXPECT_EQ(topic->anchor, c.anchor);
    EXPECT_EQ(helpPagePath(*topic), c.path);
  }
}

// Whatever reaches the page's address must be one of our documents and a
// plain id: no path, query, second fragment, script or escape gets through.
TEST(HelpTopic, RefusesEverythingElseWithAMessage) {
  // The endings tell which half was refused: known goes with the document, plain with the section.
  const std::string known = "the references are tesk, templates and commands";
  const std::string plain = "a section is named with a-z, 0-9 and \"-\" (at most 80 characters)";
  struct Case {
    // A std::string, because one topic holds a NUL byte that would end a plain C string.
    std::string topic;
    std::string message;
  };
  // The first # splits the topic, so "tesk#a#b" has the section "a#b" and "#scopes" an empty
  // document. A # with nothing after it is refused, though a topic without one is fine. Quoted
  // input is cut to 80 characters: 200 x's come back as 80. The explicit lengths 8 and 3 carry the
  // NUL through.
  const Case cases[] = {
      {"", "no help on \"\": " + known},
      {"Tesk", "no help on \"Tesk\": " + known},
      {"tesk.md", "no help on \"tesk.md\": " + known},
      {"../index.html", "no help on \"../index.html\": " + known},
      {"tesk/core-commands", "no help on \"tesk/core-commands\": " + known},
      {"#scopes", "no help on \"\": " + known},
      {"javascript:alert(1)", "no help on \"javascript:alert(1)\": " + known},
      {"tesk#", "no section \"\" in the help: " + plain},
      {"tesk#Scopes", "no section \"Scopes\" in the help: " + plain},
      {"tesk#a b", "no section \"a b\" in the help: " + plain},
      {"tesk#a#b", "no section \"a#b\" in the help: " + plain},
      {"tesk#a/b", "no section \"a/b\" in the help: " + plain},
      {"tesk#a?x=1", "no section \"a?x=1\" in the help: " + plain},
      {"tesk#%41", "no section \"%41\" in the help: " + plain},
      {"tesk#\xc3\xa9t\xc3\xa9", "no section \"\xc3\xa9t\xc3\xa9\" in the help: " + plain},
      {std::string("tesk#a\0b", 8), "no section \"" + std::string("a\0b", 3) + "\" in the help: " + plain},
      {"tesk#" + std::string(81, 'a'), "no section \"" + std::string(80, 'a') + "\" in the help: " + plain},
      {std::string(200, 'x'), "no help on \"" + std::string(80, 'x') + "\": " + known},
  };
  for (const auto& c : cases) {
    auto topic = parseHelpTopic(c.topic);
    ASSERT_FALSE(topic) << c.topic;
    EXPECT_EQ(topic.error().message, c.message);
  }
  // The longest section allowed still is one.
  EXPECT_TRUE(parseHelpTopic("tesk#" + std::string(80, 'a')));
}

}  // namespace
}  // namespace app
