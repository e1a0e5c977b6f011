#pragma once

#include "plugins/gamepluginset.h"
#include "plugins/lmplugin.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

// The client plug-in catalogue (the Flash control) and the plug-ins each game needs.
class LMBoxPlugins : public QObject
{
    Q_OBJECT
public:
    explicit LMBoxPlugins(QObject *parent = nullptr);
    ~LMBoxPlugins() override;

    void requestCatalogue();
    GamePluginSet queryGamePlugins(const QString &gameAddress);
    void installGamePlugins(const GamePluginSet &set, QWidget *owner);

signals:
    void signal_plugins(QList<LMPlugin> plugins);
    // The Flash worker has ended; installerStarted when its installer was started.
    void flashInstallFinished(bool installerStarted);

public slots:
    void slotFinished(QNetworkReply *reply);

private:
    void installFlash();

    QNetworkAccessManager *m_manager = nullptr;
    std::unique_ptr<LMPlugin> m_flash;
    bool m_flashRunning = false;
};
