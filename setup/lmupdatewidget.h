#pragma once

#include "widgets/lmbaseforewidget.h"

#include <memory>

namespace Ui {
class LMUpdateWidget;
}

// Shows the running and the latest version and, on request, downloads the update package,
// checks its signature, unpacks it and starts it over the installed client.
class LMUpdateWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMUpdateWidget(QWidget *parent = nullptr);
    ~LMUpdateWidget() override;

    bool hasNewVersion() const { return m_bNewVersion; }
    QString latestVersion() const { return m_strLatest; }
    QString downloadUrl() const { return m_strDownloadUrl; }
    Ui::LMUpdateWidget *form() const { return m_ui.get(); }

    // The folder whose client the package replaces (the running client's by default).
    void setClientFolder(const QString &folder) { m_strClientFolder = folder; }

signals:
    // The package was unpacked and started (true), or refused or not started (false).
    void packageStarted(const QString &program, bool started);

public slots:
    void slotOk();

protected:
    void initUi() override;
    void initConnections() override;
    void drawBackground(QPainter &painter) override;

private:
    void showMessage(const QString &text);

    std::unique_ptr<Ui::LMUpdateWidget> m_ui;
    bool m_bNewVersion = false;
    QString m_strCurrent;
    QString m_strLatest;
    QString m_strDownloadUrl;
    QString m_strClientFolder;
};
