#pragma once

#include <QString>

namespace lab::mail::sample {

// The collected mails of a small exam in `appFolder`/ornel/, one for each way a mail is
// graded: full marks, a carbon copy, the subject in plain text, no subject with a quoted
// sender line in the body, a sender without "@". Failures throw naming the file.
void writeSampleMails(const QString &appFolder);

// The roster of the same exam (ks.txt, GBK, tab-separated, CR LF), the two prepared files
// and the empty email/ folder that mailprep fills.
void writeSampleRoster(const QString &appFolder);

// `count` mails in `appFolder`/ornel/ shaped like the ones examinees send: headers, a
// base64 text part and a base64 attachment, from a few KB up to about 100 KB each. The
// same count gives the same files.
void writeBenchMails(const QString &appFolder, int count);

} // namespace lab::mail::sample
