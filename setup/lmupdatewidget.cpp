/*
 * Runs the update dialog. The constructor asks checkNewVersion for the current and latest versions
 * and the download address, and sets the label and button text to match. slotOk either just
 * accepts, or downloads the package and its ".sig" signature synchronously and hands both to
 * LMUpdatePackage::unpack. It then starts the unpacked program elevated, with the client folder as
 * its parameter. Before accepting, it emits packageStarted with the outcome.
 */
#include "setup/lmupdatewidget.h"
#include "ui_lmupdatewidget.h"

#include "core/lmpaths.h"
#include "core/lmservice.h"
#include "core/lmsystemhelpers.h"
#include "platform/processes.h"
#include "setup/lmupdatepackage.h"
#include "setup/lmsetupstyle.h"
#include "widgets/lmmsgbox.h"

#include <QFileInfo>
#include <QPainter>

namespace {

// The height of the header picture that drawBackground stretches across the window.
constexpr int TitleHeight = 205;
// A client package is some tens of MiB; a reply beyond this is no package of ours.
constexpr qint64 MaxPackageBytes = 256 * 1024 * 1024;
// A detached signature is small, so a reply beyond this size is refused.
constexpr qint64 MaxSignatureBytes = 1024;


} // namespace

LMUpdateWidget::LMUpdateWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QString(), true, true)
    , m_ui(std::make_unique<Ui::LMUpdateWidget>())
    , m_strClientFolder(QFileInfo(currentExecutablePath()).absolutePath())
{
    setObjectName(QStringLiteral("LMUpdateWidget"));
    m_nTitleHeight = TitleHeight;
    initUi();
    // Runs after initUi, because the label and button set below exist only after setupUi.
    m_bNewVersion = checkNewVersion(m_strCurrent, m_strLatest, m_strDownloadUrl);
    if (m_bNewVersion) {
        m_ui->lbinfo->setText(QStringLiteral("当前版本：%1\n最新版本：%2").arg(m_strCurrent, m_strLatest));
        m_ui->pbok->setText(QStringLiteral("开始更新"));
    } else {
        m_ui->lbinfo->setText(QStringLiteral("恭喜，您的盒子已经最新版!\n当前版本：%1").arg(m_strCurrent));
        m_ui->pbok->setText(QStringLiteral("确定"));
    }
}

LMUpdateWidget::~LMUpdateWidget() = default;

void LMUpdateWidget::initUi()
{
    m_ui->setupUi(this);
    setFixedSize(439, 289);
    m_ui->close->setStyleSheet(QLatin1String(LMSetupStyle::CloseButton));
    m_ui->pbok->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:4px;color:white;"
                                             "background-color:rgb(47,155,245)}"
                                             "QPushButton:hover{background-color:rgb(31,111,216)}"));
    initConnections();
    initWindow();
}

void LMUpdateWidget::initConnections()
{
    connect(m_ui->close, &QToolButton::released, this, &LMUpdateWidget::reject);
    connect(m_ui->pbok, &QPushButton::released, this, &LMUpdateWidget::slotOk);
}

void LMUpdateWidget::showMessage(const QString &text)
{
    LMMsgBox::ask(this, text);
}

void LMUpdateWidget::slotOk()
{
    if (!m_bNewVersion) {
        accept();
        return;
    }
    QString error;
    QByteArray archive;
    QByteArray signature;
    // The detached signature lies beside the package.
    if (blockingDownload(m_strDownloadUrl, &archive, &error, this, MaxPackageBytes))
        blockingDownload(m_strDownloadUrl + QStringLiteral(".sig"), &signature, &error, this, MaxSignatureBytes);
    QString program;
    if (!LMUpdatePackage::unpack(m_strDownloadUrl, archive, signature, LMPaths::instance().updateDir(), &program, &error)) {
        debugLog(QStringLiteral("update: %1").arg(error));
        showMessage(QStringLiteral("更新包下载错误，请前往官网下载"));
        // program is still empty here, because unpack fills it only on success.
        emit packageStarted(program, false);
        accept();
        return;
    }
    bool refused = false;
    // A refused elevation is reported apart from the start result, so only that case gets its own
    // message.
    const bool started = runElevated(program, LMUpdatePackage::startParameters(m_strClientFolder), true,
                                     m_strClientFolder, &refused);
    if (refused)
        showMessage(QStringLiteral("未获得管理员权限，盒子未更新"));
    emit packageStarted(program, started);
    accept();
}

void LMUpdateWidget::drawBackground(QPainter &painter)
{
    painter.fillRect(rect(), Qt::white);
    // The header picture is stretched to the full width and m_nTitleHeight; everything below it
    // stays white.
    painter.drawPixmap(0, 0, QPixmap(QStringLiteral(":/update/top"))
                                 .scaled(width(), m_nTitleHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
