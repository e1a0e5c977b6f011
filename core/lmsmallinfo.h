#pragma once

#include <QMetaType>
#include <QString>

// One alt account as the alt-account list reply gives it.
struct LMSmallInfo
{
    QString level;            // "child" for an alt account; anything else: the main account
    QString username;
    QString note;
    QString uid;
    QString gid;
    QString sid;
    QString server_name;
    QString platform;
    QString game_name_public;
    QString url;              // where the account's game starts
    QString password;         // only filled by the alt-account registration
    QString bind_id;
    bool bind_status = false;
};

Q_DECLARE_METATYPE(LMSmallInfo)
