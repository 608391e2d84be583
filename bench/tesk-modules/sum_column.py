import csv
import sys

records = csv.reader(sys.stdin)
column = next(records).index("amount")
print(sum(int(r[column]) for r in records))
