/*
 * Checks how an address is matched to an embedded file and which addresses a view may open.
 * findPageFile() searches a small table built here and gives null when nothing matches.
 * isPageUri() and isHelpPageUri() decide on navigation, for the whole origin and for the help page
 * alone, and mimeTypeFor() works from the name.
 */
#include "page_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace app::bridge {
namespace {

// One content does for the three files, since the tests compare paths and not bytes.
constexpr std::array<std::uint8_t, 3> kBytes{'a', 'b', 'c'};
const std::array<PageFile, 3> kFiles{{
    {"index.html", kBytes},
    {"assets/index-1a2b.js", kBytes},
    {"assets/nunito.woff2", kBytes},
}};

TEST(PageFiles, ServesOnlyTheEmbeddedPathsOfOurOrigin) {
  struct Case {
    std::string uri;
    const char* expected;  // path of the file served, or null for not found
  };
  // The query and fragment are cut off first, and an empty path means index.html. The rest must
  // equal a table path exactly: dot segments are not resolved, so "assets/../index.html" is not
  // found, and "Index.html" fails on its case.
  const Case cases[] = {
      {"scrivlet://app/", "index.html"},
      {"scrivlet://app/index.html", "index.html"},
      {"scrivlet://app/index.html?x=1#top", "index.html"},
      {"scrivlet://app/assets/index-1a2b.js", "assets/index-1a2b.js"},
      {"scrivlet://app/assets/nunito.woff2#f", "assets/nunito.woff2"},
      {"scrivlet://app/assets/missing.js", nullptr},
      {"scrivlet://app/assets/../index.html", nullptr},
      {"scrivlet://app/./index.html", nullptr},
      {"scrivlet://app/Index.html", nullptr},
      {"scrivlet://app", nullptr},
      {"scrivlet://apps/index.html", nullptr},
      {"scrivlet://app.example/index.html", nullptr},
      {"scrivlet://other/index.html", nullptr},
      {"https://app/index.html", nullptr},
      {"file:///index.html", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const PageFile* file = findPageFile(kFiles, c.uri);
    if (c.expected == nullptr) {
      EXPECT_EQ(file, nullptr) << c.uri;
    } else {
      // Fatal, because the next line dereferences the pointer.
      ASSERT_NE(file, nullptr) << c.uri;
      EXPECT_EQ(file->path, c.expected) << c.uri;
    }
  }
}

TEST(PageFiles, NavigationIsAllowedOnlyWithinOurOrigin) {
  EXPECT_TRUE(isPageUri("scrivlet://app/index.html"));
  EXPECT_TRUE(isPageUri("scrivlet://app/"));
  EXPECT_FALSE(isPageUri("scrivlet://app"));
  // The slash after the host is part of the match; without it, hosts that merely begin with "app"
  // would pass.
  EXPECT_FALSE(isPageUri("scrivlet://app.evil/"));
  EXPECT_FALSE(isPageUri("scrivlet://application/"));
  EXPECT_FALSE(isPageUri("http://localhost/"));
  EXPECT_FALSE(isPageUri("about:blank"));
}

// The help view shows the help page and nothing else of ours: the main
// page in it would find no back end to talk to.
TEST(PageFiles, TheHelpViewMayShowOnlyTheHelpPage) {
  EXPECT_TRUE(isHelpPageUri("scrivlet://app/help.html"));
  // A fragment picks a place within the page and is accepted, while a query, as in help.html?x=1
  // below, is not.
  EXPECT_TRUE(isHelpPageUri("scrivlet://app/help.html#tesk"));
  EXPECT_TRUE(isHelpPageUri("scrivlet://app/help.html#commands/lines-keep-substring-matching"));
  EXPECT_FALSE(isHelpPageUri("scrivlet://app/index.html"));
  EXPECT_FALSE(isHelpPageUri("scrivlet://app/"));
  EXPECT_FALSE(isHelpPageUri("scrivlet://app/help.html?x=1"));
  EXPECT_FALSE(isHelpPageUri("scrivlet://app/help.htmlx"));
  EXPECT_FALSE(isHelpPageUri("scrivlet://app/help.html/../index.html"));
  EXPECT_FALSE(isHelpPageUri("scrivlet://app.evil/help.html"));
  EXPECT_FALSE(isHelpPageUri("https://app/help.html"));
}

TEST(PageFiles, MimeTypesOfThePageBuild) {
  EXPECT_EQ(mimeTypeFor("index.html"), "text/html");
  EXPECT_EQ(mimeTypeFor("assets/index-1a2b.js"), "text/javascript");
  EXPECT_EQ(mimeTypeFor("assets/style-9f.css"), "text/css");
  EXPECT_EQ(mimeTypeFor("assets/nunito-latin-400-normal.woff2"), "font/woff2");
  EXPECT_EQ(mimeTypeFor("icon.png"), "image/png");
  EXPECT_EQ(mimeTypeFor("logo.svg"), "image/svg+xml");
  EXPECT_EQ(mimeTypeFor("data.bin"), "application/octet-stream");
  // A name without a dot has no extension, even if it reads like one, and gets the fallback type.
  EXPECT_EQ(mimeTypeFor("js"), "application/octet-stream");
}

}  // namespace
}  // namespace app::bridge
