#!/usr/bin/env bash
# Writes a sample exam of 40 examinees for the theory grader and grades it.
# Needs BIN (the built tools) and EXAM (the sample exam folder).
set -euo pipefail

grader="$EXAM/grader"
"$BIN/make-sample-exam" 40 "$grader"
echo "check: $("$BIN/check" --batch --folder "$grader")"
rows=$(($(wc -l <"$grader/check.xls") - 1))
[ "$rows" -eq 40 ] || { echo "check: $rows rows in check.xls, 40 expected" >&2; exit 1; }
echo "check: $rows rows below the header in $grader/check.xls (GBK, tab-separated); the first three:"
head -4 "$grader/check.xls" | iconv -f GBK -t UTF-8 | tr -d '\r' | sed 's/^/    /'
