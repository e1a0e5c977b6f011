#pragma once

#include "platform/messages.h"

#include <QList>
#include <QObject>
#include <QString>

class ChildWebHost;
class QTabBar;
class QWidget;

// The game tabs of the hall's tab bar and their records: tab 0 is the home tab; every
// other tab has a close button numbered with its index and, as tab data, the
// ChildWebHost of its page host (owned by the hall, not by this object).
class LMGameTabs final : public QObject
{
    Q_OBJECT

public:
    // Close buttons are made with buttonParent as parent; their released() goes to
    // closeSlot (a SLOT() text) of closeReceiver.
    LMGameTabs(QTabBar *bar, QWidget *buttonParent, QObject *closeReceiver, const char *closeSlot);

    QTabBar *bar() const { return m_bar; }
    int count() const;
    int current() const;

    // Adds a game tab at the end: text, close button, then the record as tab data. The tab
    // is made current before the record is set (the switch finds no page yet).
    int addTab(const QString &title, ChildWebHost *record);
    ChildWebHost *record(int index) const;
    void setRecord(int index, ChildWebHost *record);
    QString text(int index) const;
    void setText(int index, const QString &text);
    // An alt-account game shows an image at the left of its tab.
    bool isSmall(int index) const;

    // The first game tab whose record runs in that process / shows that first page window.
    int indexOfProcess(qint64 pid) const;
    int indexOfPage(LMHandle page) const;
    // Every game tab's record, in tab order (tabs without record left out).
    QList<ChildWebHost *> records() const;

    // Removes a game tab; the close buttons right of it count one down. The record is not
    // deleted.
    void removeTab(int index);

private:
    QTabBar *m_bar;
    QWidget *m_buttonParent;
    QObject *m_closeReceiver;
    const char *m_closeSlot;
};
