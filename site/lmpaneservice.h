#pragma once

#include "site/lmapparea.h"

// The pages of the application service: the hall's panes, the game hall, gifts, the game pages
// and their parts, the server choice, the sign-in redirect, and the advertisement list.
class LMPaneService final : public LMAppArea
{
public:
    using LMAppArea::LMAppArea;

    LMSiteReply homePane(const LMSiteRequest &request, qint64 uid);
    LMSiteReply recentPane(const LMSiteRequest &request, qint64 uid);
    LMSiteReply myGamesPane(const LMSiteRequest &request, qint64 uid);
    LMSiteReply gameHall(const LMSiteRequest &request, qint64 uid);
    LMSiteReply giftOverview(const LMSiteRequest &request, qint64 uid);
    LMSiteReply giftOfGame(const LMSiteRequest &request, qint64 uid);
    LMSiteReply claimGift(const LMSiteRequest &request, qint64 uid);
    LMSiteReply selectPage(const LMSiteRequest &request, qint64 uid);
    LMSiteReply serverList(const LMSiteRequest &request, qint64 uid);
    LMSiteReply playGame(const LMSiteRequest &request, qint64 uid);
    LMSiteReply gamePart(const LMSiteRequest &request, qint64 uid);
    LMSiteReply redirect(const LMSiteRequest &request, qint64 uid);
    LMSiteReply ads(const LMSiteRequest &request, qint64 uid);
};
