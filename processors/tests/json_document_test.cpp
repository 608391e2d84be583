// Whole JSON documents (json/documents.h) and CSV to JSON (csv_filters.cpp).

#include <gtest/gtest.h>

#include "test_support.h"

namespace processors::test_support {
namespace {

using Case = FilterCase;

INSTANTIATE_TEST_SUITE_P(
    JsonDocuments, FilterTable,
    ::testing::Values(
        // One value however it is laid out; several in a row; tokens kept.
        Case{"json-format-document", "{\"a\":\n  [1,\n2], \"b\": {}}\n",
             "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}\n"},
        Case{"json-format-document", "{\"a\":1}\n{\"a\":2}", "{\n  \"a\": 1\n}\n{\n  \"a\": 2\n}"},
        Case{"json-format-document", "[1][2] 3 \"x\"true", "[\n  1\n]\n[\n  2\n]\n3\n\"x\"\ntrue"},
        Case{"json-format-document", "  1.50e+3  \r\n", "1.50e+3\n"},
        Case{"json-format-document", "\"\\u00e9\\n\"", "\"\\u00e9\\n\""},
        // Failures name the line and column, characters counted.
        Case{"json-format-document", "{\n  \"é\": ,\n}",
             "<error: invalid character ',' looking for beginning of value (line 2, column 8)>"},
        Case{"json-format-document", "[1,\n2", "<error: unexpected end of JSON input (line 2, column 2)>"},
        Case{"json-format-document", "1-2",
             "<error: invalid character '-' after top-level value (line 1, column 2)>"},
        Case{"json-format-document", "tru",
             "<error: invalid character ' ' in literal true (expecting 'e') (line 1, column 4)>"},
        Case{"json-format-document", "{} x",
             "<error: invalid character 'x' looking for beginning of value (line 1, column 4)>"},
        Case{"json-format-document", " \n", "<error: the text holds no JSON value>"},
        // Sorting keys: by code point at every level, repeats in their order.
        Case{"json-sort-keys", "{\"b\":1,\"a\":{\"z\":[{\"y\":1,\"x\":2}],\"é\":0,\"e\":0},\"b\":0}",
             "{\n  \"a\": {\n    \"e\": 0,\n    \"z\": [\n      {\n        \"x\": 2,\n        \"y\": 1\n     "
             " }\n    ],\n"
             "    \"é\": 0\n  },\n  \"b\": 1,\n  \"b\": 0\n}"},
        Case{"json-sort-keys", "{\"\\u0062\":1,\"a\":1.0}\n[]\n",
             "{\n  \"a\": 1.0,\n  \"\\u0062\": 1\n}\n[]\n"},
        Case{"json-sort-keys", "{\"a\" 1}",
             "<error: invalid character '1' after object key (line 1, column 6)>"},
        // To CSV.
        Case{"json-to-csv", "[{\"a\":1,\"b\":\"x,y\"},{\"b\":null,\"c\":true,\"a\":[1, {\"k\":\"v\"}]}]\n",
             "a,b,c\n1,\"x,y\",\n\"[1,{\"\"k\"\":\"\"v\"\"}]\",,true\n"},
        Case{"json-to-csv", "[[1,\"a\\nb\"],[\"\\\"q\\\"\"],[]]", "1,\"a\nb\"\n\"\"\"q\"\"\"\n"},
        Case{"json-to-csv", "[[\"\"]]", "\"\""}, Case{"json-to-csv", "[{\"a\":1,\"a\":2}]", "a\n2"},
        Case{"json-to-csv", "[]", ""},
        Case{
            "json-to-csv", "{\"a\":1}",
            "<error: JSON to CSV takes an array of objects or an array of arrays; the text holds an object>"},
        Case{"json-to-csv", "[{\"a\":1},[1]]",
             "<error: JSON to CSV takes an array of objects or an array of arrays; element 2 is an array>"},
        Case{"json-to-csv", "[1]",
             "<error: JSON to CSV takes an array of objects or an array of arrays; element 1 is a number>"},
        Case{"json-to-csv", "[] []",
             "<error: JSON to CSV takes an array of objects or an array of arrays, and the text holds more "
             "than one "
             "JSON value>"},
        // CSV to JSON: RFC 4180 fields, the first record the header.
        Case{"csv-to-json", "name,note\nada,\"a, \"\"b\"\"\"\r\ngrace,\"two\nlines\"\n",
             "[\n  {\n    \"name\": \"ada\",\n    \"note\": \"a, \\\"b\\\"\"\n  },\n  {\n    \"name\": "
             "\"grace\",\n"
             "    \"note\": \"two\\nlines\"\n  }\n]\n"},
        Case{"csv-to-json", "a\n<&>", "[\n  {\n    \"a\": \"\\u003c\\u0026\\u003e\"\n  }\n]"},
        Case{"csv-to-json", "a,b\n", "[]\n"}, Case{"csv-to-json", "", "[]"},
        Case{"csv-to-json", "a,b\n1,2\n3\n", "<error: record on line 3: wrong number of fields>"},
        Case{"csv-to-json", "a\n\"x\n",
             "<error: parse error on line 2, column 4: extraneous or missing \" in quoted-field>"}),
    filterCaseName);

// Nesting that is too deep has to end in an ordinary error from each of the three filters, since a
// reader that recursed without a limit could exhaust the stack. The limit lies somewhere between
// the 1,000 levels used below and the 20,000 used here.
TEST(JsonDocuments, DeepNestingFailsCleanly) {
  // Each bracket is closed, so depth is the only thing wrong with the text and no other error can
  // be the right answer.
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  // Only the start of the message is compared, which leaves out whatever follows it, such as the
  // line and column seen in the table's errors.
  for (const char* key : {"json-format-document", "json-sort-keys", "json-to-csv"})
    EXPECT_TRUE(filtered(key, deep).starts_with("<error: invalid character '[' exceeded max depth")) << key;
  const std::string fine = std::string(1000, '[') + std::string(1000, ']');
  // Arrays alone have no keys to sort, so both filters must lay the text out alike. Using one as
  // the expected value of the other avoids spelling out a thousand levels of indentation.
  EXPECT_EQ(filtered("json-sort-keys", fine), filtered("json-format-document", fine));
}

}  // namespace
}  // namespace processors::test_support
