# The structured-data processors, the generators and the regular-expression
# filter, with the in-house JSON, YAML and Base64 code they stand on.
pkg_check_modules(YAML REQUIRED IMPORTED_TARGET yaml-0.1)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)

add_library(processors_json STATIC
  src/json/syntax_error.cpp
  src/json/format.cpp
  src/json/parse.cpp
  src/json/number_format.cpp
  src/json/c_number.cpp
  src/json/write.cpp
)
target_include_directories(processors_json PUBLIC src)
target_link_libraries(processors_json PUBLIC fmt::fmt PRIVATE text)

add_library(processors_base64 STATIC src/base64.cpp)
target_include_directories(processors_base64 PUBLIC src)

add_library(processors_yaml STATIC
  src/yaml/resolve.cpp
  src/yaml/read.cpp
  src/yaml/natural_order.cpp
  src/yaml/emitter.cpp
  src/yaml/from_json.cpp
  src/yaml/write.cpp
)
target_include_directories(processors_yaml PUBLIC src)
target_link_libraries(processors_yaml PUBLIC processors_json processors_base64 PRIVATE text PkgConfig::YAML)

target_sources(processors PRIVATE
  src/json_filters.cpp
  src/yaml_filters.cpp
  src/jwt_decode.cpp
  src/base64_filters.cpp
  src/lorem_ipsum.cpp
  src/uuid.cpp
  src/keep_substring_matching.cpp
)
target_link_libraries(processors PRIVATE processors_json processors_yaml processors_base64 PkgConfig::RE2)

add_executable(structured_tests
  tests/json_scanner_test.cpp
  tests/json_tree_test.cpp
  tests/yaml_test.cpp
  tests/base64_test.cpp
  tests/structured_filters_test.cpp
  tests/generators_test.cpp
  tests/keep_substring_matching_test.cpp
  tests/decimal_comma_test.cpp
)
target_include_directories(structured_tests PRIVATE src)
target_link_libraries(structured_tests PRIVATE processors processors_json processors_yaml processors_base64
  GTest::gtest_main)
gtest_discover_tests(structured_tests)
