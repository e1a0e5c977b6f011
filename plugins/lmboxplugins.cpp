#include "plugins/lmboxplugins.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

LMBoxPlugins::LMBoxPlugins(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)), m_flash(new LMPlugin)
{
    connect(m_manager, &QNetworkAccessManager::finished, this, &LMBoxPlugins::slotFinished);
}

LMBoxPlugins::~LMBoxPlugins() = default;

void LMBoxPlugins::requestCatalogue()
{
}

GamePluginSet LMBoxPlugins::queryGamePlugins(const QString &gameAddress)
{
    Q_UNUSED(gameAddress);
    return GamePluginSet();
}

void LMBoxPlugins::installGamePlugins(const GamePluginSet &set, QWidget *owner)
{
    Q_UNUSED(set);
    Q_UNUSED(owner);
}

void LMBoxPlugins::slotFinished(QNetworkReply *reply)
{
    if (reply)
        reply->deleteLater();
}
