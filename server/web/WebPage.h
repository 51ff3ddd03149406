#pragma once

#include <QByteArray>

namespace lab::server::web {

// The page a phone opens: one HTML file with its style and script inline, nothing fetched
// from elsewhere. The script asks GET state every 0.7 s and shows every text it gets
// as text, never as markup.
const QByteArray &pageHtml();
// The Content-Security-Policy that lets exactly the page's own style and script run.
const QByteArray &pagePolicy();

} // namespace lab::server::web
