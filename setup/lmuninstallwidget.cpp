/*
 * Drives the uninstall window. Page 0 of the stack asks for confirmation, and page 1 shows
 * progress fed by the uninstaller's progressChanged signal. takeArguments must run before the
 * begin button is pressed; otherwise the empty path is refused. On begin, the folder is checked
 * before anything is removed, and then the uninstaller runs synchronously. After it returns, the
 * separately owned finished window is shown and this one closes.
 */
#include "setup/lmuninstallwidget.h"
#include "ui_lmuninstallwidget.h"

#include "setup/lmuninsokwidget.h"
#include "setup/lmsetupstyle.h"
#include "widgets/lmmsgbox.h"

#include <QPainter>

LMUninstallWidget::LMUninstallWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QString(), true, true)
    , m_ui(std::make_unique<Ui::LMUninstallWidget>())
    , m_pUninstaller(new LMUninstaller(this))
{
    setObjectName(QStringLiteral("LMUninstallWidget"));
    initUi();
    // The finished window has no parent, so it is a top-level window of its own. The destructor
    // deletes it explicitly.
    m_pOkWidget = new LMUninsOkWidget;
}

LMUninstallWidget::~LMUninstallWidget()
{
    delete m_pOkWidget;
}

void LMUninstallWidget::initUi()
{
    m_ui->setupUi(this);
    setFixedSize(684, 464);
    setWindowTitle(QStringLiteral("卸载"));
    m_ui->close->setStyleSheet(QLatin1String(LMSetupStyle::CloseButton));
    m_ui->pbbegin->setStyleSheet(LMSetupStyle::pictureButton(QStringLiteral(":/uninstall/unins"),
                                                             QStringLiteral(":/uninstall/uninsclick"),
                                                             QStringLiteral(":/uninstall/uninsclick")));
    m_ui->pbstay->setStyleSheet(LMSetupStyle::pictureButton(QStringLiteral(":/uninstall/stay"),
                                                            QStringLiteral(":/uninstall/stayclick"),
                                                            QStringLiteral(":/uninstall/stayclick")));
    m_ui->stack->setCurrentIndex(0);
    initConnections();
    initWindow();
}

void LMUninstallWidget::initConnections()
{
    connect(m_ui->close, &QToolButton::released, this, &QWidget::close);
    connect(m_ui->pbbegin, &QPushButton::released, this, &LMUninstallWidget::slot_pbbegin_clicked);
    connect(m_ui->pbstay, &QPushButton::released, this, &LMUninstallWidget::slot_pbstay_clicked);
    connect(m_pUninstaller, &LMUninstaller::progressChanged, this,
            [this](float fraction) { m_ui->progress->setProgress(fraction); });
}

void LMUninstallWidget::takeArguments(const QStringList &arguments)
{
    m_arguments = LMUninstaller::parseArguments(arguments);
}

void LMUninstallWidget::slot_pbbegin_clicked()
{
    // The progress bar lets events through: a second click must not start a second run.
    if (m_bStarted)
        return;
    // Set before the folder check, so a refused folder also blocks any later click.
    m_bStarted = true;
    QString folder = m_arguments.uninstallPath;
    // Strips the trailing "/" the same way uninstall does, so both checks agree: "/opt/lumo/"
    // becomes "/opt/lumo".
    if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    if (!LMUninstaller::isPlausibleInstallFolder(folder)) {
        LMMsgBox::ask(this, QStringLiteral("未找到Lumo游戏盒子的安装目录，没有删除任何文件：\n%1").arg(m_arguments.uninstallPath));
        emit uninstallFinished(false);
        close();
        return;
    }
    m_ui->stack->setCurrentIndex(1);
    // Blocks until every step is done. Both objects live on this thread, so progress reaches the
    // bar through direct signal calls while it runs.
    const bool removed = m_pUninstaller->uninstall(m_arguments);
    // Shown before this one closes, so the process never has no window in between.
    m_pOkWidget->showActive();
    close();
    // Emitted after close, so a receiver already sees this window closed and the finished window
    // shown.
    emit uninstallFinished(removed);
}

void LMUninstallWidget::slot_pbstay_clicked()
{
    close();
}

void LMUninstallWidget::drawBackground(QPainter &painter)
{
    painter.drawPixmap(rect(), QPixmap(QStringLiteral(":/uninstall/bg1"))
                                   .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
