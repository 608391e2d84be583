# The everyday vocabulary: case styles, HTML references, digests, counts and
# Unix times, each against its usual tool. Targets (ours/anchor): case ≤ 0.3,
# HTML ≤ 0.2, hashes ≤ 1.0 within 16 MiB, count ≤ 1.0, time ≤ 0.2.
# VOCAB_HASH_MB sets the size of the hashes' input (1024: one gigabyte).
# Each input is made only when one of its rows is selected.
gen="python3 $here/gen_vocabulary.py"

if row_selected "case-snake vs python3 regex"; then
  bench_input identifiers.txt $gen identifiers 1000000
  row "case-snake vs python3 regex" "$BENCH_DATA/identifiers.txt" "$CLI run case-snake" \
    "python3 $here/anchors/case_snake.py"
fi
if row_selected "html-unescape vs python3 html.unescape"; then
  bench_input references.html $gen html 50
  row "html-unescape vs python3 html.unescape" "$BENCH_DATA/references.html" "$CLI run html-unescape" \
    "python3 $here/anchors/html_unescape.py"
fi
hash_mb=${VOCAB_HASH_MB:-1024}
for algorithm in md5 sha1 sha256 sha512; do
  row_selected "hash-$algorithm vs ${algorithm}sum" || continue
  bench_input "hash-$hash_mb.bin" $gen bytes "$hash_mb"
  row "hash-$algorithm vs ${algorithm}sum" "$BENCH_DATA/hash-$hash_mb.bin" "$CLI run hash-$algorithm" \
    "${algorithm}sum"
done
if row_selected "text-count vs wc -lwm"; then
  bench_input count.txt $gen bytes 100
  row "text-count vs wc -lwm" "$BENCH_DATA/count.txt" "$CLI run text-count" "LC_ALL=C.UTF-8 wc -lwm"
fi
if row_selected "time-unix-to-date vs python3 datetime"; then
  bench_input unix.txt $gen unix 1000000
  row "time-unix-to-date vs python3 datetime" "$BENCH_DATA/unix.txt" "$CLI run time-unix-to-date" \
    "python3 $here/anchors/unix_to_date.py"
fi
