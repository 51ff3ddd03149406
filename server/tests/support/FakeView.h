/*
 * Test double for the console's window: what the console writes lands in public members for the
 * test to read, and what it asks for is answered from those members.
 */
#pragma once

#include "Console.h"

#include <QStringList>

#include <functional>

// The console's window as plain data, with the answers of the confirmation boxes chosen by
// the test.
class FakeView : public lab::server::ConsoleView
{
public:
    void placeWindow() override { ++placements; }
    void addListLine(const QString &line) override
    {
        // The index is worked out from the lines already held, read back through this same view,
        // so it must be computed before the insert.
        list.insert(lab::server::sortedInsertIndex(*this, line), line);
    }
    int listCount() const override { return int(list.size()); }
    QString listLine(int index) const override { return list.at(index); }
    void removeListLine(int index) override { list.removeAt(index); }
    void clearList() override { list.clear(); }
    void setCountText(const QString &text) override { countText = text; }
    QString logText() const override { return log; }
    void setLogText(const QString &text) override { log = text; }
    void setStartEnabled(bool enabled) override
    {
        startEnabled = enabled;
        // Every call is recorded, even one that changes nothing: enabling twice appends two
        // entries.
        startEnabledChanges.append(enabled);
        // The hook is optional and runs last, so it already sees the new state and the new entry.
        if (onStartEnabled)
            onStartEnabled(enabled);
    }
    void focusStart() override { ++startFocused; }
    bool confirm(const QString &question) override
    {
        questions.append(question);
        return confirmAnswer;
    }
    void endProgram() override { ++ended; }

    QStringList list;
    QString countText;
    QString log;
    bool startEnabled = true;
    QList<bool> startEnabledChanges;
    std::function<void(bool)> onStartEnabled;
    int placements = 0;
    int startFocused = 0;
    bool confirmAnswer = true;
    QStringList questions;
    int ended = 0;
};
