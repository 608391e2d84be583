# Structured-data processors and the regular-expression filter.
#
# Anchors: jq for the JSON rows; python3 with PyYAML's C loader and dumper
# (python3-yaml) for the YAML rows; coreutils base64; GNU grep for the
# regular expression, with a PCRE pattern that prints exactly the first
# run of digits of each line (grep -o alone would print every run).
gen=$here/gen_structured.py
bench_input structured-lines.json python3 "$gen" json-lines 50
bench_input structured-indented-35.json python3 "$gen" json-indented 35
bench_input structured-20.json python3 "$gen" json 20
bench_input structured-20.yaml python3 "$gen" yaml 20
bench_input structured-text.txt python3 "$gen" text 100
bench_input structured-text.b64 base64 "$BENCH_DATA/structured-text.txt"
bench_input lines.txt python3 "$here/gen_lines.py" 1000000

row "format-json vs jq ." "$BENCH_DATA/structured-lines.json" "$CLI run format-json" "jq ."
row "compact-json vs jq -c ." "$BENCH_DATA/structured-indented-35.json" "$CLI run compact-json" "jq -c ."
row "convert-json-to-yaml vs PyYAML C dumper" "$BENCH_DATA/structured-20.json" "$CLI run convert-json-to-yaml" \
  "python3 -c 'import json, sys, yaml; yaml.dump(json.load(sys.stdin), sys.stdout, Dumper=yaml.CSafeDumper, allow_unicode=True, indent=4)'"
row "convert-yaml-to-json vs PyYAML C loader" "$BENCH_DATA/structured-20.yaml" "$CLI run convert-yaml-to-json" \
  "python3 -c 'import json, sys, yaml; json.dump(yaml.load(sys.stdin, Loader=yaml.CSafeLoader), sys.stdout, indent=2, sort_keys=True, default=str)'"
row "base64-encode vs base64 -w0" "$BENCH_DATA/structured-text.txt" "$CLI run base64-encode" "base64 -w0"
row "base64-decode vs base64 -d" "$BENCH_DATA/structured-text.b64" "$CLI run base64-decode" "base64 -d"
row "keep-substring-matching [0-9]+ vs grep -oP" "$BENCH_DATA/lines.txt" \
  "$CLI run keep-substring-matching --answer '[0-9]+'" "grep -oP '^[^0-9]*\\K[0-9]+'"
