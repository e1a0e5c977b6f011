#pragma once

#include "site/lmapparea.h"

// Downloads and packages: the plug-in lists, the offered version, the signed plug-in and
// update packages and the public key they are checked with.
class LMDownloadService final : public LMAppArea
{
public:
    using LMAppArea::LMAppArea;

    LMSiteReply gamePlugins(const LMSiteRequest &request, qint64 uid);
    LMSiteReply boxPlugins(const LMSiteRequest &request, qint64 uid);
    LMSiteReply newVersion(const LMSiteRequest &request, qint64 uid);
    LMSiteReply download(const LMSiteRequest &request, qint64 uid);

private:
    QString latestVersion() const;
};
