#!/usr/bin/env bash
# Packs a sample roster and the four question files, and seals a folder of text files.
# Needs BIN (the built tools) and EXAM (the sample exam folder).
set -euo pipefail
gbk() { iconv -f UTF-8 -t GBK; }

packers="$EXAM/packers"
mkdir -p "$packers"
printf '010101\t张 三\t1\r\n010102\t李 小红\t2\r\n010103\t王刚\t3\r\n' | gbk >"$packers/ks.txt"
for i in 1 2 3 4; do
    printf '%s. 第%s部分试题\r\nA. 选项一\r\nB. 选项二\r\n' "$i" "$i" | gbk >"$packers/question$i.txt"
done
"$BIN/rosterpack" --batch --folder "$packers"
"$BIN/questionpack" --batch --folder "$packers"
echo "rosterpack: $packers/ks.txt ($(stat -c %s "$packers/ks.txt") bytes) -> ks.db ($(stat -c %s "$packers/ks.db") bytes, spaces dropped)"
for i in 1 2 3 4; do
    echo "questionpack: question$i.txt -> question$i.sys ($(stat -c %s "$packers/question$i.sys") bytes)"
done

sealed="$EXAM/sealed"
mkdir -p "$sealed"
printf '考试须知\r\n请按时交卷。\r\n' | gbk >"$sealed/notice.txt"
printf 'readme\r\n' >"$sealed/readme.txt"
before=$(md5sum "$sealed/notice.txt" | cut -d' ' -f1)
echo "textseal: $("$BIN/textseal" --batch --folder "$sealed") in $sealed"
after=$(md5sum "$sealed/notice.txt" | cut -d' ' -f1)
[ "$before" != "$after" ] || { echo "textseal: notice.txt was not sealed" >&2; exit 1; }
