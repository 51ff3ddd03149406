#!/usr/bin/env bash
# The mail stage of the sample exam: lays out the mail folders of a small roster with
# mailprep, then grades a set of collected mails (one for each way a mail is graded) with
# mailmark. Needs BIN (the built tools) and EXAM (the sample exam folder).
set -euo pipefail

mail="$EXAM/mail"
mkdir -p "$mail"

"$BIN/mailsample" roster "$mail"
"$BIN/mailprep" --batch --folder "$mail"
made=0
for folder in "$mail"/email/*/; do
    for file in userdata.rec 1212121212.eml; do
        cmp -s "$mail/$file" "$folder/$file" || { echo "mailprep: $folder$file differs" >&2; exit 1; }
    done
    made=$((made + 1))
done
lines=$(grep -c $'\t' "$mail/ks.txt")
[ "$made" -eq "$lines" ] || { echo "mailprep: $made folders for $lines roster lines" >&2; exit 1; }
echo "mailprep: $made folders in $mail/email, each with userdata.rec and 1212121212.eml"

# A second run over the same roster stops at its first line: the folder exists.
if "$BIN/mailprep" --batch --folder "$mail" 2>"$mail/mailprep-again.err"; then
    echo "mailprep: a second run over the same roster did not stop" >&2
    exit 1
fi
echo "mailprep, second run (refused as it must be): $(cat "$mail/mailprep-again.err")"

"$BIN/mailsample" mails "$mail"
"$BIN/mailmark" --batch --folder "$mail" >"$mail/mailmark.out"
rows=$(grep -c $'\r$' "$mail/oe2.xls")
mails=$(find "$mail/ornel" -maxdepth 1 -name '*.eml' | wc -l)
[ "$rows" -eq "$mails" ] || { echo "mailmark: $rows rows for $mails mails" >&2; exit 1; }
grep -q $'^010001\tcc\t 2 \tsubject\t 2 \tContent\t 2 \t010001.eml\r$' "$mail/oe2.xls" ||
    { echo "mailmark: the full-marks mail 010001.eml is not graded 2/2/2" >&2; exit 1; }
echo "mailmark: $rows rows in $mail/oe2.xls; notes and closing text:"
sed 's/^/    /' "$mail/mailmark.out"
[ -f "$mail/oe2.xlsx" ] || { echo "mailmark: no oe2.xlsx beside oe2.xls" >&2; exit 1; }
echo "mailmark: the same rows with a header and a notes column in $mail/oe2.xlsx:"
python3 "$(dirname "$0")/xlsx-rows" "$mail/oe2.xlsx" 1 3 | sed 's/^/    /'
