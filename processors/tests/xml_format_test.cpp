// XML: Format (xml/format.h): the layout, what is kept, the failures, and
// that no external entity is ever fetched.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace processors::test_support {
namespace {

using Case = FilterCase;

INSTANTIATE_TEST_SUITE_P(
    XmlFormat, FilterTable,
    ::testing::Values(
        Case{"xml-format", "<a><b>x</b><c/></a>\n", "<a>\n  <b>x</b>\n  <c/>\n</a>\n"},
        Case{"xml-format", "<?xml version=\"1.0\"?>\n<a>  <b   k='v'/>\n</a>",
             "<?xml version=\"1.0\"?>\n<a>\n  <b k=\"v\"/>\n</a>"},
        // Comments, CDATA, entity references and processing instructions stay.
        Case{"xml-format",
             "<!DOCTYPE a [<!ENTITY e \"E\">]><a><!-- c --><![CDATA[<x>&]]>&e;&amp;<?pi d?></a>\n",
             "<!DOCTYPE a [\n<!ENTITY e \"E\">\n]>\n<a><!-- c --><![CDATA[<x>&]]>&e;&amp;<?pi d?></a>\n"},
        // The text is UTF-8 whatever it declares, and its characters stay
        // characters.
        Case{"xml-format", "<?xml version=\"1.0\" encoding='latin1' standalone=\"yes\"?><a>é</a>\n",
             "<?xml version=\"1.0\" encoding='UTF-8' standalone=\"yes\"?>\n<a>é</a>\n"},
        Case{"xml-format", "<a t=\"é\">é&#233;</a>", "<a t=\"é\">éé</a>"},
        Case{"xml-format", "<a><b></a>",
             "<error: Opening and ending tag mismatch: b line 1 and a (line 1, column 11)>"},
        Case{"xml-format", "<a>\n  <b x=1/>\n</a>",
             "<error: Couldn't find end of Start Tag b (line 2, column 8)>"},
        Case{"xml-format", "", "<error: the text holds no XML document>"}),
    filterCaseName);

// An external entity pointing at a file that exists: the document is
// formatted with the reference left as it is, and the file's text appears
// nowhere.
TEST(XmlFormat, ExternalEntitiesAreNeitherFetchedNorExpanded) {
  const auto dir = std::filesystem::temp_directory_path() / ("xxe-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto secret = dir / "secret.txt";
  std::ofstream(secret) << "TOP-SECRET";
  const std::string uri = "file://" + secret.string();
  for (const std::string& doc : {
           "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + uri + "\">]><a>&x;</a>",
           "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + uri + "\"> %p;]><a/>",
           "<!DOCTYPE a SYSTEM \"" + uri + "\"><a/>",
           "<a xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + uri +
               "\" parse=\"text\"/></a>",
       }) {
    const std::string out = filtered("xml-format", doc);
    EXPECT_EQ(out.find("TOP-SECRET"), std::string::npos) << doc << " gave " << out;
  }
  EXPECT_NE(filtered("xml-format", "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + uri + "\">]><a>&x;</a>").find("&x;"),
            std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(XmlFormat, DeepNestingFailsCleanly) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  EXPECT_TRUE(filtered("xml-format", deep).starts_with("<error: "))
      << filtered("xml-format", deep).substr(0, 200);
}

}  // namespace
}  // namespace processors::test_support
