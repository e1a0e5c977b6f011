/*
 * A fixed-size installer window whose stack holds four pages: custom options, quick install,
 * progress and start. Quick install (with the agreement ticked) or the custom page's install
 * button fills m_options and calls runInstallation, which runs LMInstaller synchronously. Its
 * progress signals switch to the progress page and move the bar, and one second after success the
 * start page appears. The page shown decides the height of the header band above the stack, which
 * both slot_currentindex_changed and drawBackground follow.
 */
#include "setup/lminstallwidget.h"
#include "ui_lminstallwidget.h"

#include "core/lmurls.h"
#include "platform/browser.h"
#include "platform/folders.h"
#include "setup/lmsetupnames.h"
#include "setup/lmsetupstyle.h"
#include "widgets/lmmsgbox.h"

#include <QFileDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTimer>

namespace {

// Header heights: the normal band matches the scaled background picture, and the progress page
// uses a taller one.
constexpr int TitleHeight = 261;
constexpr int ProgressBandHeight = 326;
// Page indexes into the stack.
constexpr int ProgressPage = 2;
constexpr int QuickPage = 1;
constexpr int CustomPage = 0;
constexpr int StartPage = 3;
// The pause between a finished installation and the start page.
constexpr int BeforeStartPageMs = 1000;


void showMessage(QWidget *parent, const QString &text)
{
    LMMsgBox::ask(parent, text);
}

} // namespace

LMInstallWidget::LMInstallWidget(QWidget *parent, const QString &installFolder)
    : LMBaseForeWidget(parent, QString(), true, true)
    , m_ui(std::make_unique<Ui::LMInstallWidget>())
    , m_pInstaller(new LMInstaller(this))
    , m_strDataFolder(installFolder)
{
    setObjectName(QStringLiteral("LMInstallWidget"));
    // Read by the page-change slot and by the background painting.
    m_nTitleHeight = TitleHeight;
    initUi();
    m_ui->stack->setCurrentIndex(QuickPage);
    // Comes after initUi, because it writes into the path field and the free-space label.
    setInstallFolder(installFolder);
}

LMInstallWidget::~LMInstallWidget() = default;

QString LMInstallWidget::freeSpaceText(const QString &folder)
{
    const qint64 bytes = freeSpaceBytes(folder);
    if (bytes < 0)
        return QStringLiteral("可用空间GB");
    // In GiB with one decimal: 53687091200 bytes shows 50.0, and an unknown size leaves the number
    // out.
    return QStringLiteral("可用空间%1GB").arg(double(bytes) / (1024.0 * 1024.0 * 1024.0), 0, 'f', 1);
}

void LMInstallWidget::initUi()
{
    m_ui->setupUi(this);
    setFixedSize(684, 469);
    setWindowTitle(QStringLiteral("安装"));
    m_ui->close->setStyleSheet(QLatin1String(LMSetupStyle::CloseButton));
    m_ui->lepath->setAppearance(QColor(186, 202, 212), QColor(186, 202, 212), QString(), 0, false);
    m_ui->lepath->setFixedHeight(34);
    m_ui->tbpath->setImages(0, QStringLiteral(":/install/select"), QStringLiteral(":/install/select"), true, 0, 0, 0, 0);
    m_ui->tbpath->setText(QStringLiteral("浏览..."));
    m_ui->progress->setFixedHeight(30);

    m_ui->pbquickinstall->setStyleSheet(LMSetupStyle::pictureButton(QStringLiteral(":/install/bigquicknormal"),
                                                    QStringLiteral(":/install/bigquickhover"),
                                                    QStringLiteral(":/install/bigquickclick")));
    m_ui->pbinstall->setStyleSheet(LMSetupStyle::pictureButton(QStringLiteral(":/install/smallquicknormal"),
                                               QStringLiteral(":/install/smallquickclick"),
                                               QStringLiteral(":/install/smallquickclick")));
    m_ui->pblast->setStyleSheet(LMSetupStyle::pictureButton(QStringLiteral(":/install/lastnormal"), QStringLiteral(":/install/lastclick"),
                                            QStringLiteral(":/install/lastclick")));
    m_ui->pbstartbox->setStyleSheet(LMSetupStyle::pictureButton(QStringLiteral(":/install/startboxnormal"),
                                                QStringLiteral(":/install/startboxhover"),
                                                QStringLiteral(":/install/startboxclick")));
    m_ui->lbxieyi->setStyleSheet(QStringLiteral("color:rgb(47,155,245);text-decoration:underline"));
    m_ui->lbcustom->setStyleSheet(QStringLiteral("color:rgb(47,155,245)"));
    initConnections();
    initWindow();
}

void LMInstallWidget::initConnections()
{
    connect(m_ui->close, &QToolButton::released, this, &QWidget::close);
    connect(m_ui->pbquickinstall, &QPushButton::released, this, &LMInstallWidget::slot_pbquickinstall_released);
    connect(m_ui->tbpath, &QToolButton::released, this, &LMInstallWidget::slot_tbpath_released);
    connect(m_ui->pbinstall, &QPushButton::released, this, &LMInstallWidget::slot_pbinstall_released);
    connect(m_ui->pblast, &QPushButton::released, this, &LMInstallWidget::slot_pblast_released);
    connect(m_ui->pbstartbox, &QPushButton::released, this, &LMInstallWidget::slot_pbstartbox_released);
    connect(m_ui->stack, &QStackedWidget::currentChanged, this, &LMInstallWidget::slot_currentindex_changed);
    connect(m_pInstaller, &LMInstaller::progressChanged, this,
            [this](float fraction) {
                // The first step shows the progress page, once running clients are ended.
                if (m_ui->stack->currentIndex() != ProgressPage)
                    m_ui->stack->setCurrentIndex(ProgressPage);
                m_ui->progress->setProgress(fraction);
            });
}

void LMInstallWidget::initWindow()
{
    LMBaseForeWidget::initWindow();
    m_ui->lbcustom->installEventFilter(this);
    m_ui->lbxieyi->installEventFilter(this);
}

bool LMInstallWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The custom link reacts only to the left button, while the agreement link opens on any
        // button; both presses are consumed.
        if (watched == m_ui->lbcustom && mouse->button() == Qt::LeftButton) {
            m_ui->stack->setCurrentIndex(CustomPage);
            return true;
        }
        if (watched == m_ui->lbxieyi) {
            openUrl(LMUrls::agreement());
            return true;
        }
    }
    return LMBaseForeWidget::eventFilter(watched, event);
}

void LMInstallWidget::setInstallFolder(const QString &folder)
{
    m_strInstallFolder = folder;
    m_ui->lepath->setText(folder);
    m_ui->label_2->setText(freeSpaceText(folder));
}

void LMInstallWidget::slot_pbquickinstall_released()
{
    // Quick install asks for the desktop shortcut only. The options are set before the agreement
    // check, so a refused click still changes them.
    m_options = {2, 0, 0};
    if (!m_ui->cbxieyi->isChecked()) {
        showMessage(this, QStringLiteral("您尚未同意Lumo用户协议!"));
        return;
    }
    runInstallation();
}

void LMInstallWidget::slot_tbpath_released()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("选择安装目录"), m_strInstallFolder,
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (chosen.isEmpty())
        return;
    // The client goes into its own sub-folder, and the trailing slash is what LMInstaller expects.
    setInstallFolder(chosen + QStringLiteral("/lmgamebox/"));
}

void LMInstallWidget::slot_pbinstall_released()
{
    // checkState gives 0 for unticked and 2 for ticked, the values LMInstallOptions uses; a
    // partial state (1) is not treated as ticked.
    m_options.bCreateShortcut = int(m_ui->cbshortcut->checkState());
    m_options.bQuickTaskBar = int(m_ui->cbtask->checkState());
    m_options.bAutoStart = int(m_ui->cbselfauto->checkState());
    runInstallation();
}

void LMInstallWidget::slot_pblast_released()
{
    m_ui->stack->setCurrentIndex(QuickPage);
    // The path field keeps showing the chosen folder.
    m_strInstallFolder = m_strDataFolder;
}

void LMInstallWidget::slot_pbstartbox_released()
{
    // Starts the installed client apart from this process, then ends the installer.
    QProcess::startDetached(m_strInstallFolder + LMSetupNames::clientFileName(), {});
    close();
    QCoreApplication::quit();
}

void LMInstallWidget::slot_currentindex_changed(int index)
{
    // At a window height of 469, the stack gets 208 pixels below the 261 band, or 143 below the
    // 326 band on the progress page.
    const int band = index == ProgressPage ? ProgressBandHeight : m_nTitleHeight;
    m_ui->stack->setFixedHeight(height() - band);
    m_ui->stack->move(0, band);
    // Repaints so the background band follows the new height.
    update();
}

void LMInstallWidget::runInstallation()
{
    // The progress bar lets events through: a second click must not start a second run.
    if (m_bInstalling)
        return;
    m_bInstalling = true;
    // install returns only when it is done; its progress signals are what bring up the progress
    // page meanwhile.
    if (!m_pInstaller->install(m_strInstallFolder, m_options)) {
        showMessage(this, QStringLiteral("安装失败：无法写入安装目录，请关闭正在运行的盒子或另选目录后重试"));
        // Goes back to the quick page and clears the guard, so the user can pick another folder
        // and try again.
        m_ui->stack->setCurrentIndex(QuickPage);
        m_bInstalling = false;
        emit installFinished(false);
        return;
    }
    // On success the guard stays set, so the finished installation cannot be started a second
    // time.
    QTimer::singleShot(BeforeStartPageMs, this, [this] {
        m_ui->stack->setCurrentIndex(StartPage);
        emit installFinished(true);
    });
}

void LMInstallWidget::drawBackground(QPainter &painter)
{
    // Loaded and scaled on every paint, to the window's width and the normal header height.
    const QPixmap picture = QPixmap(QStringLiteral(":/install/back"))
                                .scaled(width(), m_nTitleHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.fillRect(rect(), Qt::white);
    painter.drawPixmap(0, 0, picture);
    // The height check keeps the strip's top, 10 pixels above the bottom, inside the picture.
    if (m_ui->stack->currentIndex() == ProgressPage && picture.height() > 10) {
        // A strip from just above the picture's bottom stretched down to the taller band.
        const QPixmap strip = picture.copy(0, picture.height() - 10, picture.width(), 5);
        // A 5-pixel strip stretched over the 65 extra pixels between 261 and 326.
        painter.drawPixmap(QRect(0, m_nTitleHeight, width(), ProgressBandHeight - m_nTitleHeight), strip);
    }
}
