#pragma once

#include "site/lmapparea.h"

struct LMSiteBinding;

// Alt accounts: the list, binding, adding a game, the note and removing a binding.
class LMAltAccountService final : public LMAppArea
{
public:
    using LMAppArea::LMAppArea;

    LMSiteReply accountList(const LMSiteRequest &request, qint64 uid);
    LMSiteReply bindAccount(const LMSiteRequest &request, qint64 uid);
    LMSiteReply addAccountGame(const LMSiteRequest &request, qint64 uid);
    LMSiteReply editNote(const LMSiteRequest &request, qint64 uid);
    LMSiteReply deleteBinding(const LMSiteRequest &request, qint64 uid);

private:
    QJsonObject accountRow(const LMSiteBinding &b, qint64 viewer, const QString &baseUrl);
};
