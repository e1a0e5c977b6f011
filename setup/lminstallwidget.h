#pragma once

#include "setup/lminstaller.h"
#include "widgets/lmbaseforewidget.h"

#include <memory>

namespace Ui {
class LMInstallWidget;
}

// The setup package's window: a one-click quick install, or a custom install into a chosen
// folder with three options; then the progress of the installation and the start of the
// installed client.
class LMInstallWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    LMInstallWidget(QWidget *parent, const QString &installFolder);
    ~LMInstallWidget() override;

    QString installFolder() const { return m_strInstallFolder; }
    LMInstallOptions installOptions() const { return m_options; }
    LMInstaller *installer() const { return m_pInstaller; }
    Ui::LMInstallWidget *form() const { return m_ui.get(); }

    // The free-space text of "label_2" for a folder.
    static QString freeSpaceText(const QString &folder);

signals:
    // The installation ended: on the start page when it succeeded.
    void installFinished(bool succeeded);

public slots:
    void slot_pbquickinstall_released();
    void slot_tbpath_released();
    void slot_pbinstall_released();
    void slot_pblast_released();
    void slot_pbstartbox_released();
    void slot_currentindex_changed(int index);

protected:
    void initUi() override;
    void initConnections() override;
    void initWindow() override;
    void drawBackground(QPainter &painter) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setInstallFolder(const QString &folder);
    void runInstallation();

    std::unique_ptr<Ui::LMInstallWidget> m_ui;
    LMInstaller *m_pInstaller = nullptr;
    QString m_strDataFolder;
    QString m_strInstallFolder;
    LMInstallOptions m_options;
    bool m_bInstalling = false;
};
