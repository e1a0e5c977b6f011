#pragma once

#include <QObject>

struct LMUserInfo;

// Points to the signed-in user's record. The record itself belongs to the login or
// registration window that signed the user in; the manager never owns or frees it.
class LMManager final : public QObject
{
public:
    // Created on first use (first called on the GUI thread), destroyed at process exit.
    static LMManager *instance();

    void setCurrentUser(LMUserInfo *user);
    LMUserInfo *currentUser() const;

private:
    LMManager() = default;

    LMUserInfo *m_currentUser = nullptr;
};
