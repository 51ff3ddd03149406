#!/usr/bin/env bash
# The whole exam day in one exam folder, laid out as examlab reads it: prepare/, seal/,
# console/, archives/ and grade/. The roster has one examinee who never logged in and left no
# answers, and one answer archive (and login) comes from an exam number the roster lacks, so
# that the roster check shows both. Ends with `examlab --status` on it.
# Needs BIN (the built tools) and EXAM (the sample exam folder).
set -euo pipefail
gbk() { iconv -f UTF-8 -t GBK; }

day="$EXAM/day"
mkdir -p "$day"/{prepare/email,seal,console,archives,grade/ornel}
work="$EXAM/day-work"
"$BIN/make-sample-exam" 40 "$work" >/dev/null

# prepare/: the roster of the first 39 answer folders and 010041, who sits no exam; 010040
# hands in an archive without being on the roster.
roster="$day/prepare/ks.txt"
: >"$roster"
for folder in "$work"/result/0100[0-3][0-9]?*/; do
    name=$(basename "$folder")
    number=${name:0:6}
    [ "$number" = 010040 ] && continue
    printf '%s\t%s\r\n' "$number" "${name:6}" | gbk >>"$roster"
done
printf '010041\t陈红\r\n' | gbk >>"$roster"
for i in 1 2 3 4; do
    printf '%s. 第%s部分试题\r\nA. 选项一\r\nB. 选项二\r\n' "$i" "$i" | gbk >"$day/prepare/question$i.txt"
done
mkdir -p "$EXAM/day-mail"
"$BIN/mailsample" roster "$EXAM/day-mail" >/dev/null
"$BIN/mailsample" mails "$EXAM/day-mail" >/dev/null
cp "$EXAM/day-mail/userdata.rec" "$EXAM/day-mail/1212121212.eml" "$day/prepare/"
"$BIN/rosterpack" --batch --folder "$day/prepare"
"$BIN/questionpack" --batch --folder "$day/prepare"
"$BIN/mailprep" --batch --folder "$day/prepare"

# seal/: the notice for the workstations, sealed.
printf '考试须知\r\n请按时交卷。\r\n' | gbk >"$day/seal/notice.txt"
"$BIN/textseal" --batch --folder "$day/seal" >/dev/null

# console/: the site prefix, and the log a console writes as the examinees log in.
printf '01\r\n' >"$day/console/server.ini"
{
    printf '2026-06-15 08:30:00  开始接受登录，考号前两位 01\r\n'
    n=1
    for folder in "$work"/result/0100[0-4][0-9]?*/; do
        name=$(basename "$folder")
        printf '2026-06-15 08:%02d:%02d  登记 %s %s 192.168.1.%d\r\n' $((31 + n / 60)) $((n % 60)) \
            "${name:0:6}" "${name:6}" $((100 + n))
        n=$((n + 1))
    done
    printf '2026-06-15 08:45:00  开始考试\r\n'
    printf '2026-06-15 10:45:00  退出系统\r\n'
} | gbk >"$day/console/server.log"

# archives/: one archive per answer folder, as the workstations hand them in.
python3 - "$work/result" "$day/archives" <<'PY'
import os, sys, zipfile
results, archives = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(results)):
    folder = os.path.join(results, name)
    if len(name) < 8 or not os.path.isdir(folder):
        continue
    with zipfile.ZipFile(os.path.join(archives, name + ".zip"), "w") as book:
        for entry in sorted(os.listdir(folder)):
            book.write(os.path.join(folder, entry), entry)
PY

# grade/: the keys, the answers unpacked, the mail folders copied, the mails collected.
cp "$work/answer1.db" "$work/answer2.db" "$day/grade/"
"$BIN/unpack-answers" "$day/archives" "$day/grade" | tail -1 | sed 's/^/unpack-answers: /'
for folder in "$work"/result/??????/; do
    cp -r "$folder" "$day/grade/result/"
done
# Every examinee of the roster sends the mail but 010039.
for line in $(iconv -f GBK -t UTF-8 "$roster" | cut -f1 | tr -d '\r'); do
    case "$line" in 010039 | 010041) continue ;; esac
    sed "s/010001@/$line@/" "$EXAM/day-mail/ornel/010001.eml" >"$day/grade/ornel/$line.eml"
done
echo "check: $("$BIN/check" --batch --folder "$day/grade")"
"$BIN/mailmark" --batch --folder "$day/grade" >/dev/null
rm -rf "$work" "$EXAM/day-mail"

echo "examlab --status --folder $day:"
"$BIN/examlab" --status --folder "$day" | sed 's/^/    /'
echo "examlab: open the window on it with: $BIN/examlab --folder $day"
