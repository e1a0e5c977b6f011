#pragma once

#include "platform/messages.h"

class ChildWebHost;

// One page window of a page host that the hall has accepted (on WM_IPC_PAGECREATED).
// Destroying it closes the page window in the child.
class ChildWebEntry final
{
public:
    ChildWebEntry(ChildWebHost *owner, LMHandle pageWindow);
    ~ChildWebEntry();

    ChildWebEntry(const ChildWebEntry &) = delete;
    ChildWebEntry &operator=(const ChildWebEntry &) = delete;

    ChildWebHost *owner() const { return m_owner; }
    LMHandle pageWindow() const { return m_pageWindow; }

private:
    ChildWebHost *m_owner;
    LMHandle m_pageWindow;
};
