/*
 * Gives each page handle one LMPageView, made a child of the record by of() and found again among
 * the record's direct children. The view owns the LMForeignWindow that embeds the page, created on
 * the first placeIn. m_shown records what the page was last told, so WM_SHOWWINDOW is posted only
 * when that changes: 1 when shown, 0 when hidden.
 */
#include "hall/lmpageview.h"

#include "browser/child/childipc.h"
#include "browser/child/childwebhost.h"
#include "platform/foreignwindow.h"

#include <QWidget>

using namespace LMChildIpc;

LMPageView::LMPageView(LMHandle page, ChildWebHost *record)
    : QObject(record)
    , m_page(page)
{
}

LMPageView::~LMPageView()
{
    delete m_window;
}

LMPageView *LMPageView::of(ChildWebHost *record)
{
    if (!record)
        return nullptr;
    const LMHandle page = record->firstPageWindow();
    if (!page)
        return nullptr;
    // Views are matched by handle, so if the record's first page window changes, a new view is
    // made; the old one stays a child of the record.
    const QList<LMPageView *> views = record->findChildren<LMPageView *>(Qt::FindDirectChildrenOnly);
    for (LMPageView *view : views) {
        if (view->page() == page)
            return view;
    }
    return new LMPageView(page, record);
}

QWidget *LMPageView::host() const
{
    return m_window ? m_window->host() : nullptr;
}

void LMPageView::placeIn(QWidget *host)
{
    if (!host)
        return;
    if (!m_window) {
        m_window = new LMForeignWindow(m_page, host);
        // Unmapped until shown: only the current page is on screen. The page host maps
        // its window once embedded, unless told first that it is hidden.
        if (!m_shown) {
            m_window->setVisible(false);
            LMMessages::postMessage(m_page, WM_SHOWWINDOW, 0, 0);
        }
    } else if (m_window->host() != host) {
        m_window->setHost(host);
        m_window->setVisible(m_shown);
    }
}

void LMPageView::show()
{
    // The check skips the embedded window when isValid reports it gone, while the page is still
    // told it is shown.
    if (m_window && m_window->isValid())
        m_window->setVisible(true);
    if (!m_shown)
        LMMessages::postMessage(m_page, WM_SHOWWINDOW, 1, 0);
    m_shown = true;
}

void LMPageView::hide(bool minimize)
{
    // The minimise request is posted before the hide notice.
    if (minimize)
        LMMessages::postMessage(m_page, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    if (m_window && m_window->isValid())
        m_window->setVisible(false);
    if (m_shown)
        LMMessages::postMessage(m_page, WM_SHOWWINDOW, 0, 0);
    m_shown = false;
}
