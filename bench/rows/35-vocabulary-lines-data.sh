# The everyday line and structured-data processors against the tools their
# users know: sort -V, grep -E, sed -E, jq and xmllint --format. Every
# anchor runs in the C locale but sort -V, whose order needs none.
gen=$here/gen_structured.py
bench_input lines.txt python3 "$here/gen_lines.py" 1000000
bench_input structured-50.json python3 "$gen" json 50
bench_input structured-50.xml python3 "$gen" xml 50
lines=$BENCH_DATA/lines.txt

row "sort-lines-natural vs sort -V" "$lines" "$CLI run sort-lines-natural" "sort -V"
row "keep-lines-matching vs grep -E" "$lines" "$CLI run keep-lines-matching --answer 'a[0-9]|mu'" \
  "LC_ALL=C grep -E 'a[0-9]|mu'"
row "remove-lines-matching vs grep -vE" "$lines" "$CLI run remove-lines-matching --answer 'a[0-9]|mu'" \
  "LC_ALL=C grep -vE 'a[0-9]|mu'"
row "replace-lines vs sed -E" "$lines" "$CLI run replace-lines --answer 's/([a-z]+) ([0-9]+)/\\2 \\1/g'" \
  "LC_ALL=C sed -E 's/([a-z]+) ([0-9]+)/\\2 \\1/g'"
row "json-query vs jq" "$BENCH_DATA/structured-50.json" "$CLI run json-query --answer '.[] | {id, name}'" \
  "jq '.[] | {id, name}'"
row "xml-format vs xmllint --format" "$BENCH_DATA/structured-50.xml" "$CLI run xml-format" "xmllint --format -"
