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
[ -f "$grader/check.xlsx" ] || { echo "check: no check.xlsx beside check.xls" >&2; exit 1; }
echo "check: the same rows sorted by exam number, and a summary, in $grader/check.xlsx; its summary begins:"
python3 "$(dirname "$0")/xlsx-rows" "$grader/check.xlsx" 2 6 | sed 's/^/    /'
echo "check --verify (writes nothing): $("$BIN/check" --verify --folder "$grader" | tail -1)"
