#include "core/lmmanager.h"

LMManager *LMManager::instance()
{
    // A function-local static lives until exit, as the singleton should.
    static LMManager manager;
    return &manager;
}

void LMManager::setCurrentUser(LMUserInfo *user)
{
    m_currentUser = user;
}

LMUserInfo *LMManager::currentUser() const
{
    return m_currentUser;
}
