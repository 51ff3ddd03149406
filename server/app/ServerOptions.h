/*
 * Turns the parsed command line into what the console and its web page start with, and describes
 * the tool to the shared runner. Both port readers go through one parser, which throws on a bad
 * value instead of falling back to a default. The tool description's check runs the same
 * conversions as the window's start, so both apply the same rules to a port.
 */
#pragma once

#include "Console.h"
#include "LabError.h"
#include "ToolRunner.h"

#include <optional>

// The console's command line: the shared options and the two ports, for tests.
namespace lab::server {

inline const QString LoginPortOption = QStringLiteral("login-port");
inline const QString NoticePortOption = QStringLiteral("notice-port");

// The value of --<name> N as a port number 1 to 65535; throws InvalidArgument naming it.
inline quint16 portOption(const lab::ToolOptions &options, const QString &name, quint16 fallback)
{
    // The fallback covers only an absent option; one given with a bad value throws below.
    if (!options.isSet(name))
        return fallback;
    const QString value = options.value(name);
    bool ok = false;
    const uint number = value.toUInt(&ok);
    // toUInt fails on "abc" or "-1", but accepts 70000, which the cast below would wrap to 4464.
    // Port 0 is refused too.
    if (!ok || number < 1 || number > 65535)
        throw lab::LabError(lab::ErrorKind::InvalidArgument, QStringLiteral("--") + name, value);
    return quint16(number);
}

// The web page: --web-port N serves it on port N (for tests), before WebPort= of web.ini.
inline const QString WebPortOption = QStringLiteral("web-port");

// An empty result means the option was not given, which leaves the choice to web.ini.
inline std::optional<quint16> webPortOption(const lab::ToolOptions &options)
{
    if (!options.isSet(WebPortOption))
        return std::nullopt;
    // The fallback 0 is never returned, since the option is known to be set here.
    return portOption(options, WebPortOption, 0);
}

inline lab::server::ConsoleSettings consoleSettings(const lab::ToolOptions &options)
{
    lab::server::ConsoleSettings settings;
    // Copied unchecked, so an empty folder passes; the window fills it in before its own call.
    settings.folder = options.folder;
    settings.loginPort = portOption(options, LoginPortOption, lab::server::LoginPort);
    settings.noticePort = portOption(options, NoticePortOption, lab::server::NoticePort);
    return settings;
}

inline lab::ToolInfo toolInfo()
{
    lab::ToolInfo info;
    info.tool = QStringLiteral("server");
    info.about = QStringLiteral(
        "The monitoring console of the exam room. It reads the site prefix from the first line "
        "of server.ini in its folder, lists every workstation that logs in on TCP port 2000, "
        "and \"开始考试\" sends the start notice to each of them on TCP port 2001. Every event "
        "(logins, refusals, the notices sent and failed, resets, the exit) is appended to "
        "server.log in its folder. With WebPort=N in web.ini of its folder (or --web-port N) it "
        "also serves a read-only page of its state for phones on the lab network, reached by "
        "the address and QR code its window shows. It runs as a window only (no --batch) "
        "until \"退出系统\".");
    info.hasBatch = false;
    // The help texts spell out the default ports, so they do not follow a change to LoginPort or
    // NoticePort.
    info.commands = {
        {QCommandLineOption(LoginPortOption,
                            QStringLiteral("listen for logins on port N "
                                           "(default 2000; for tests)"),
                            QStringLiteral("N"))},
        {QCommandLineOption(NoticePortOption,
                            QStringLiteral("send the start notice to port N "
                                           "(default 2001; for tests)"),
                            QStringLiteral("N"))},
        {QCommandLineOption(WebPortOption,
                            QStringLiteral("serve the page for phones on port N, as WebPort=N "
                                           "in web.ini does (off by default)"),
                            QStringLiteral("N"))},
    };
    // Both calls are made only for the exception a bad port raises; their results are dropped.
    info.check = [](const lab::ToolOptions &options) {
        consoleSettings(options);
        webPortOption(options);
    };
    return info;
}

} // namespace lab::server
