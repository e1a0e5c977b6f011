#pragma once

#include "platform/messages.h"

#include <QObject>
#include <QPointer>

class ChildWebHost;
class LMForeignWindow;
class QWidget;

// The hall's hold on one page window of a page host: the window embedded in a widget of
// the hall or of a detached game window, shown or hidden there, and the page told about
// it, so that a page out of sight stops drawing (its document becomes "hidden").
// It belongs to the page's record and travels with it.
class LMPageView final : public QObject
{
    Q_OBJECT

public:
    LMPageView(LMHandle page, ChildWebHost *record);
    ~LMPageView() override;

    // The view of the record's first page window, made on first use; null without one.
    static LMPageView *of(ChildWebHost *record);

    LMHandle page() const { return m_page; }
    QWidget *host() const;
    bool isShown() const { return m_shown; }

    // Embeds the page into host (filling it), or moves it there.
    void placeIn(QWidget *host);
    void show();
    // minimize: the page is minimised first, as with the window it belongs to.
    void hide(bool minimize = true);

private:
    LMHandle m_page;
    LMForeignWindow *m_window = nullptr;
    bool m_shown = false;
};
