#include "browser/child/childwebentry.h"

#include "browser/child/childipc.h"
#include "browser/child/childwebhost.h"

using namespace LMChildIpc;

ChildWebEntry::ChildWebEntry(ChildWebHost *owner, LMHandle pageWindow)
    : m_owner(owner)
    , m_pageWindow(pageWindow)
{
}

ChildWebEntry::~ChildWebEntry()
{
    LMMessages::postMessage(m_pageWindow, WM_CLOSE);
    // Posted as well: the answer is not needed, and a hung child must not hold the hall.
    if (m_owner && m_owner->ipcWindow() && LMMessages::isWindow(m_owner->ipcWindow()))
        LMMessages::postMessage(m_owner->ipcWindow(), WM_IPC_CLOSEPAGE, 0, m_pageWindow);
}
