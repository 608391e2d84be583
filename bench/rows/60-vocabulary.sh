# The everyday vocabulary: case styles, HTML references, digests, counts and
# Unix times, each against its usual tool. Targets (ours/anchor): case ≤ 0.3,
# HTML ≤ 0.2, hashes ≤ 1.0 within 16 MiB, count ≤ 1.0, time ≤ 0.2.
# VOCAB_HASH_MB sets the size of the hashes' input (1024: one gigabyte).
bench_input identifiers.txt python3 "$here/gen_vocabulary.py" identifiers 1000000
bench_input references.html python3 "$here/gen_vocabulary.py" html 50
bench_input unix.txt python3 "$here/gen_vocabulary.py" unix 1000000
bench_input count.txt python3 "$here/gen_vocabulary.py" bytes 100
hash_mb=${VOCAB_HASH_MB:-1024}
bench_input "hash-$hash_mb.bin" python3 "$here/gen_vocabulary.py" bytes "$hash_mb"

row "case-snake vs python3 regex" "$BENCH_DATA/identifiers.txt" "$CLI run case-snake" \
  "python3 $here/anchors/case_snake.py"
row "html-unescape vs python3 html.unescape" "$BENCH_DATA/references.html" "$CLI run html-unescape" \
  "python3 $here/anchors/html_unescape.py"
for algorithm in md5 sha1 sha256 sha512; do
  row "hash-$algorithm vs ${algorithm}sum" "$BENCH_DATA/hash-$hash_mb.bin" "$CLI run hash-$algorithm" "${algorithm}sum"
done
row "text-count vs wc -lwm" "$BENCH_DATA/count.txt" "$CLI run text-count" "LC_ALL=C.UTF-8 wc -lwm"
row "time-unix-to-date vs python3 datetime" "$BENCH_DATA/unix.txt" "$CLI run time-unix-to-date" \
  "python3 $here/anchors/unix_to_date.py"
