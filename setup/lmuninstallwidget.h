#pragma once

#include "setup/lmuninstaller.h"
#include "widgets/lmbaseforewidget.h"

#include <memory>

namespace Ui {
class LMUninstallWidget;
}
class LMUninsOkWidget;

// The uninstaller copy's window: asks for confirmation, then removes what the installer
// made and hands over to the finished window.
class LMUninstallWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMUninstallWidget(QWidget *parent = nullptr);
    ~LMUninstallWidget() override;

    // The process' whole argument list, program first.
    void takeArguments(const QStringList &arguments);

    QString uninstallPath() const { return m_arguments.uninstallPath; }
    int bCreateShortcut() const { return m_arguments.bCreateShortcut; }
    int bQuickTaskBar() const { return m_arguments.bQuickTaskBar; }
    int bAutoStart() const { return m_arguments.bAutoStart; }
    LMUninsOkWidget *finishedWindow() const { return m_pOkWidget; }
    Ui::LMUninstallWidget *form() const { return m_ui.get(); }

signals:
    // The uninstallation ended; false when the folder was refused and nothing was removed.
    void uninstallFinished(bool removed);

public slots:
    void slot_pbbegin_clicked();
    void slot_pbstay_clicked();

protected:
    void initUi() override;
    void initConnections() override;
    void drawBackground(QPainter &painter) override;

private:
    std::unique_ptr<Ui::LMUninstallWidget> m_ui;
    LMUninstaller *m_pUninstaller = nullptr;
    LMUninsOkWidget *m_pOkWidget = nullptr;
    LMUninstallArguments m_arguments;
    bool m_bStarted = false;
};
