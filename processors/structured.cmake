# The structured-data processors, the generators and the regular-expression
# filter, with the in-house JSON, YAML and Base64 code they stand on.
pkg_check_modules(YAML REQUIRED IMPORTED_TARGET yaml-0.1)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)

add_library(processors_json STATIC
  src/json/syntax_error.cpp
  src/json/format.cpp
  src/json/parse.cpp
  src/json/number_format.cpp
  src/json/write.cpp
)
target_include_directories(processors_json PUBLIC src)
target_link_libraries(processors_json PUBLIC fmt::fmt)

add_executable(structured_tests
  tests/json_scanner_test.cpp
  tests/json_tree_test.cpp
)
target_include_directories(structured_tests PRIVATE src)
target_link_libraries(structured_tests PRIVATE processors processors_json
  GTest::gtest_main)
gtest_discover_tests(structured_tests)
