/*
 * Wraps the hall's QTabBar so that game tabs can be found by their page-host record, which is kept
 * as a raw pointer in each tab's data. Tab 0 never gets a record: record and setRecord reject
 * index 0 and any out-of-range index, and every search starts at 1. Each close button carries its
 * tab index, and removeTab keeps that index current.
 */
#include "hall/lmgametabs.h"

#include "browser/child/childwebhost.h"
#include "widgets/lmtoolbutton.h"

#include <QTabBar>

LMGameTabs::LMGameTabs(QTabBar *bar, QWidget *buttonParent, QObject *closeReceiver, const char *closeSlot)
    : QObject(bar)
    , m_bar(bar)
    , m_buttonParent(buttonParent)
    , m_closeReceiver(closeReceiver)
    , m_closeSlot(closeSlot)
{
}

int LMGameTabs::count() const
{
    return m_bar->count();
}

int LMGameTabs::current() const
{
    return m_bar->currentIndex();
}

int LMGameTabs::addTab(const QString &title, ChildWebHost *record)
{
    const int n = m_bar->addTab(title);
    m_bar->setCurrentIndex(n);
    auto *close = new LMToolButton(m_buttonParent, n);
    close->setFixedSize(28, 28);
    close->setImages(0, QStringLiteral(":/hall/gameclose"), QStringLiteral(":/hall/gamecloseclick"), false, 22, 6, 0, 0);
    QObject::connect(close, SIGNAL(released()), m_closeReceiver, m_closeSlot);
    m_bar->setTabButton(n, QTabBar::RightSide, close);
    setRecord(n, record);
    return n;
}

ChildWebHost *LMGameTabs::record(int index) const
{
    // An index of -1, as from a sender that is not a close button, also lands here and gives null.
    if (index <= 0 || index >= m_bar->count())
        return nullptr;
    return reinterpret_cast<ChildWebHost *>(m_bar->tabData(index).value<quintptr>());
}

void LMGameTabs::setRecord(int index, ChildWebHost *record)
{
    if (index > 0 && index < m_bar->count())
        m_bar->setTabData(index, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
}

QString LMGameTabs::text(int index) const
{
    return m_bar->tabText(index);
}

void LMGameTabs::setText(int index, const QString &text)
{
    m_bar->setTabText(index, text);
    m_bar->setTabToolTip(index, text);
}

bool LMGameTabs::isSmall(int index) const
{
    return index >= 0 && index < m_bar->count() && m_bar->tabButton(index, QTabBar::LeftSide) != nullptr;
}

int LMGameTabs::indexOfProcess(qint64 pid) const
{
    // A pid of 0 matches nothing, so a record with no process is never found.
    for (int i = 1; i < m_bar->count(); ++i) {
        if (ChildWebHost *r = record(i); r && pid && r->processId() == pid)
            return i;
    }
    return -1;
}

int LMGameTabs::indexOfPage(LMHandle page) const
{
    for (int i = 1; i < m_bar->count(); ++i) {
        if (ChildWebHost *r = record(i); r && page && r->firstPageWindow() == page)
            return i;
    }
    return -1;
}

QList<ChildWebHost *> LMGameTabs::records() const
{
    QList<ChildWebHost *> list;
    for (int i = 1; i < m_bar->count(); ++i) {
        if (ChildWebHost *r = record(i))
            list.append(r);
    }
    return list;
}

void LMGameTabs::removeTab(int index)
{
    if (index <= 0 || index >= m_bar->count())
        return;
    // Buttons right of the removed tab are renumbered first. With tabs 0 to 4, removing tab 2
    // makes the buttons of tabs 3 and 4 report 2 and 3, the indices those tabs have after removal.
    for (int i = 1; i < m_bar->count(); ++i) {
        if (i > index) {
            if (auto *button = qobject_cast<LMToolButton *>(m_bar->tabButton(i, QTabBar::RightSide)))
                button->decreaseIndex();
        }
    }
    m_bar->removeTab(index);
}
