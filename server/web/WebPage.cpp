/*
 * Assembles the one HTML page that shows the exam room's state, and the policy that permits its
 * inline style and script. Both are constant texts used twice: build() puts them into the page and
 * hashSource() hashes them for the policy, so page and policy come from the same bytes. Each
 * result is made on first use and kept. Nothing of a viewer or of the console's state goes into
 * the HTML; the script fetches the state in the browser and fills elements it finds by their ids.
 */
#include "WebPage.h"

#include <QCryptographicHash>

namespace lab::server::web {

namespace {

// The classes absent, loggedIn, notified and failed are the values of seat.state, which seatRow()
// puts into the class attribute unchanged; a state renamed on one side alone loses its colour and
// falls back to the grey of li.seat.
const char Style[] = R"CSS(
body{margin:0;font-family:sans-serif;font-size:16px;background:#f2f2f2;color:#222}
header{position:sticky;top:0;background:#24527a;color:#fff;padding:8px 12px}
h1{font-size:18px;margin:0}
h2{font-size:16px;margin:16px 12px 4px}
.conn{font-size:13px;margin-top:2px}
.conn.bad{background:#c62828;padding:4px;margin-top:4px;font-weight:bold}
#summary{padding:8px 12px;background:#fff;border-bottom:1px solid #ccc}
#summary div{margin:2px 0}
nav{display:flex;gap:6px;padding:8px 12px}
nav button{flex:1;font-size:15px;padding:6px;border:1px solid #24527a;background:#fff;
color:#24527a;border-radius:4px}
nav button.on{background:#24527a;color:#fff}
ul{list-style:none;margin:0;padding:0 12px}
li.seat{display:flex;flex-wrap:wrap;align-items:baseline;gap:0 8px;background:#fff;
margin:4px 0;padding:6px 8px;border-left:6px solid #9e9e9e;border-radius:3px}
li.seat .num{font-family:monospace;font-size:16px}
li.seat .name{flex:1;font-weight:bold;overflow-wrap:anywhere}
li.seat .st{font-size:14px}
li.seat .info{width:100%;font-size:13px;color:#555;overflow-wrap:anywhere}
li.absent{border-color:#9e9e9e;color:#666}
li.loggedIn{border-color:#1565c0}
li.notified{border-color:#2e7d32}
li.failed{border-color:#c62828;background:#ffebee}
li.failed .st{color:#c62828;font-weight:bold}
li.extra .st::after{content:" · 不在名单"}
li.line{font-size:13px;background:#fff;margin:2px 0;padding:4px 6px;overflow-wrap:anywhere}
#note{color:#c62828;padding:0 12px}
.hidden{display:none}
)CSS";

// One ask runs at a time: the next is set 700 ms after the last has settled, and one that hangs is
// aborted after 4 s where the browser can abort. The first sends since=-1, which matches no
// version, so the whole state comes back; later a 204 or 429 keeps the shown state and still
// clears failures. A single failed ask changes nothing on the page, the second in a row reports
// the console gone, while a 403 reports at once. last must be set before render(), since seatRow()
// reads last.roster.
const char Script[] = R"JS(
'use strict';
(function () {
  var version = -1, failures = 0, filter = 'all', last = null, lastOk = '';
  // The key has become a cookie: out of the address bar, the history and a bookmark.
  if (location.search && history.replaceState) history.replaceState(null, '', '/');
  function $(id) { return document.getElementById(id); }
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function fill(list, items) {
    while (list.firstChild) list.removeChild(list.firstChild);
    items.forEach(function (item) { list.appendChild(item); });
  }
  function clock() {
    var d = new Date();
    function two(n) { return (n < 10 ? '0' : '') + n; }
    return two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
  }
  function status(text, bad) {
    var c = $('conn');
    c.textContent = text;
    c.className = bad ? 'conn bad' : 'conn';
  }
  function seatRow(seat) {
    var li = el('li', 'seat ' + seat.state + (seat.onRoster || !last.roster ? '' : ' extra'));
    li.setAttribute('data-exam', seat.examNumber);
    li.appendChild(el('span', 'num', seat.examNumber));
    li.appendChild(el('span', 'name', seat.name));
    li.appendChild(el('span', 'st', seat.stateText));
    var info = [];
    if (seat.loginTime) info.push('登录 ' + seat.loginTime + (seat.again ? '（再次）' : ''));
    if (seat.address) info.push(seat.address);
    if (seat.loginName && seat.loginName !== seat.name) info.push('登录姓名 ' + seat.loginName);
    if (seat.noticeTime) info.push((seat.state === 'failed' ? '通知失败 ' : '已通知 ') + seat.noticeTime);
    if (seat.anomaly) info.push(seat.anomaly);
    if (info.length) li.appendChild(el('span', 'info', info.join(' · ')));
    return li;
  }
  function render() {
    var s = last;
    $('prefix').textContent = s.sitePrefix;
    var c = s.counts;
    $('count').textContent = s.roster
      ? c.loggedIn + '（名单 ' + (c.seats - c.notOnRoster) + ' 人，未登录 ' + c.absent +
        (c.notOnRoster ? '，名单外 ' + c.notOnRoster : '') + '）'
      : String(c.loggedIn);
    var d = s.dispatch;
    $('dispatch').textContent = d.active
      ? '正在开始考试：已通知 ' + d.sent + '，失败 ' + d.failed + '，共 ' + d.total + ' 台'
      : d.ended ? '开始考试已结束：已通知 ' + d.sent + ' 台，失败 ' + d.failed + ' 台'
      : '尚未开始考试';
    $('note').textContent = s.rosterNote;
    $('note').className = s.rosterNote ? '' : 'hidden';
    fill($('seats'), s.seats.filter(function (seat) {
      return filter === 'all' || seat.state === filter;
    }).map(seatRow));
    $('anomalyCount').textContent = '（' + c.anomalies + '）';
    fill($('anomalies'), s.anomalies.slice().reverse().map(function (line) {
      return el('li', 'line', line);
    }));
    $('refusedCount').textContent = '（' + c.refused + '）';
    fill($('refused'), s.refused.slice().reverse().map(function (r) {
      return el('li', 'line', [r.time, r.examNumber, r.name, r.address, r.reason].join(' '));
    }));
  }
  Array.prototype.forEach.call(document.querySelectorAll('nav button'), function (b) {
    b.addEventListener('click', function () {
      filter = b.getAttribute('data-filter');
      Array.prototype.forEach.call(document.querySelectorAll('nav button'), function (o) {
        o.className = o === b ? 'on' : '';
      });
      if (last) render();
    });
  });
  function poll() {
    var ctl = typeof AbortController === 'function' ? new AbortController() : null;
    var timer = setTimeout(function () { if (ctl) ctl.abort(); }, 4000);
    fetch('state?since=' + version, { cache: 'no-store', credentials: 'same-origin',
                                      signal: ctl ? ctl.signal : undefined })
      .then(function (r) {
        if (r.status === 204) return null;
        if (r.status === 403) throw new Error('key');
        if (r.status === 429) return null;
        if (!r.ok) throw new Error('status ' + r.status);
        return r.json();
      })
      .then(function (s) {
        failures = 0;
        if (s) { version = s.version; last = s; render(); }
        lastOk = clock();
        status('实时更新 · ' + lastOk, false);
      }, function (e) {
        ++failures;
        if (e.message === 'key')
          status('密钥已失效：请重新扫描监控端窗口中的二维码', true);
        else if (failures >= 2)
          status('监控端已关闭或网络中断' + (lastOk ? '（最后更新 ' + lastOk + '）' : ''), true);
      })
      .then(function () { clearTimeout(timer); setTimeout(poll, 700); });
  }
  poll();
})();
)JS";

QByteArray build()
{
    QByteArray page = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>考场状态</title>
<style>)HTML";
    page += Style;
    // The script looks these ids up with $(); a missing one gives null and stops render() half
    // way. The data-filter values other than all are compared with seat.state as they stand, and
    // notified has no button, so those seats show only under all. In count, 32 seats with 2 off
    // the roster read as a roster of 30.
    page += R"HTML(</style>
</head>
<body>
<header><h1>考场状态</h1><div id="conn" class="conn">正在连接监控端…</div></header>
<section id="summary">
<div>考号前两位：<b id="prefix">—</b></div>
<div>登录人数：<b id="count">—</b></div>
<div id="dispatch"></div>
</section>
<p id="note" class="hidden"></p>
<nav><button class="on" data-filter="all">全部</button><button data-filter="absent">未登录</button><button data-filter="loggedIn">已登录</button><button data-filter="failed">失败</button></nav>
<ul id="seats"></ul>
<h2>异常记录<span id="anomalyCount"></span></h2>
<ul id="anomalies"></ul>
<h2>未登记的登录<span id="refusedCount"></span></h2>
<ul id="refused"></ul>
<noscript><p>这个网页需要浏览器运行脚本才能显示考场状态。</p></noscript>
<script>)HTML";
    // The script stands after the elements because it runs as soon as it is parsed, binding the
    // nav buttons and starting poll(). Nothing may come between the tags and the text, not even a
    // line break: the browser hashes all that lies between them.
    page += Script;
    page += R"HTML(</script>
</body>
</html>
)HTML";
    return page;
}

// Gives the form in which a policy names an inline block: the SHA-256 of its text in base64,
// within single quotes. The line break that opens each raw string is part of the text and so of
// the hash.
QByteArray hashSource(const char *text)
{
    return "'sha256-" +
           QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Sha256).toBase64() + "'";
}

} // namespace

const QByteArray &pageHtml()
{
    // Built at the first call; the reference stays valid until the program ends.
    static const QByteArray page = build();
    return page;
}

const QByteArray &pagePolicy()
{
    // What is not named falls to default-src 'none', so connect-src 'self' is what lets the script
    // fetch the state. The last three directives do not fall back to default-src and have to be
    // named. Inline event handlers and style attributes are not covered by the hashes: the page
    // has to use addEventListener() and classes instead.
    static const QByteArray policy = "default-src 'none'; script-src " + hashSource(Script) +
                                     "; style-src " + hashSource(Style) +
                                     "; connect-src 'self'; img-src 'self'; base-uri 'none'; "
                                     "form-action 'none'; frame-ancestors 'none'";
    return policy;
}

} // namespace lab::server::web
