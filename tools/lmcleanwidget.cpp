/*
 * Clears the browser cache and/or trims the working sets of processes, then shows the share of
 * physical memory that is available. The constructor sets the band height, builds the UI and takes
 * a first reading. slotClean runs the ticked steps. After a memory trim it disables the button and
 * waits m_measureDelay milliseconds. It then re-measures, re-enables the button and calls
 * finishClean, which shows the done text and restores the default text after m_doneDelay. Readings
 * come from a replaceable probe (memoryStatus until setMemoryProbe swaps it).
 */
#include "tools/lmcleanwidget.h"
#include "ui_lmcleanwidget.h"

#include "platform/browsercache.h"
#include "platform/processes.h"
#include "widgets/lmmsgbox.h"
#include "widgets/lmtoolbutton.h"

#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace {

// One value is used both as the base class's title height and as the height of the painted top
// picture, so the two always line up.
constexpr int kBandHeight = 156;

const char kCleanButtonStyle[] =
    "QPushButton{border-style:none;background:transparent;border-image:url(:/clean/cleannormal)}"
    "QPushButton:hover{border-image:url(:/clean/cleanhover)}"
    "QPushButton:clicked{border-image:url(:/clean/cleanclick)}";
const char kCheckStyle[] = "QCheckBox{border-style:none;}"
                           "QCheckBox::indicator:checked{image:url(:/clean/checked);}"
                           "QCheckBox::indicator:unchecked{image:url(:/clean/unchecked);}";

} // namespace

LMCleanWidget::LMCleanWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QString(), true, true)
    , m_ui(std::make_unique<Ui::LMCleanWidget>())
    , m_probe(&memoryStatus)
{
    // Set before initUi so the band height is already in place when the window is built.
    m_nTitleHeight = kBandHeight;
    initUi();
    // Needs m_ui->lbshowmemory, which only exists once initUi has run setupUi, so the first
    // reading must come after it.
    showMemory();
}

LMCleanWidget::~LMCleanWidget() = default;

QString LMCleanWidget::memoryText(quint64 availableBytes, quint64 totalBytes)
{
    // Bytes are cut down to whole MiB before the ratio is taken. For example, 3221225472 available
    // of 8589934592 gives 3072 of 8192, which is 37.5, shown as "37.5".
    const quint64 a = availableBytes / 1048576;
    const quint64 t = totalBytes / 1048576;
    // A total below 1 MiB gives t == 0; this branch then yields 0.0 instead of dividing by zero.
    const float p = t ? float(double(a) / double(t) * 100.0) : 0.0f;
    return QStringLiteral("可用内存%1%").arg(double(p), 0, 'f', 1);
}

void LMCleanWidget::setMemoryProbe(MemoryProbe probe)
{
    // Swapping the probe re-measures at once, so the label never shows a figure from the previous
    // source.
    m_probe = std::move(probe);
    showMemory();
}

void LMCleanWidget::showMemory()
{
    // An empty probe, or one that returns nullopt, blanks the label rather than leaving a stale
    // figure.
    const std::optional<LMMemoryStatus> status = m_probe ? m_probe() : std::nullopt;
    m_ui->lbshowmemory->setText(status ? memoryText(status->availableBytes, status->totalBytes) : QString());
}

void LMCleanWidget::initUi()
{
    // Must come first, because every following line uses widgets that setupUi creates.
    m_ui->setupUi(this);
    initConnections();
    initWindow();
    m_ui->close->setPlain(true);
    m_ui->lbinfo->setStyleSheet(QStringLiteral("color:white"));
    m_ui->lbtitle->setStyleSheet(QStringLiteral("color:white"));
    m_ui->lbcleangif->setPixmap(QPixmap(QStringLiteral(":/clean/cleangif")));
    m_ui->pbclean->setStyleSheet(QLatin1String(kCleanButtonStyle));
    m_ui->cbcache->setStyleSheet(QLatin1String(kCheckStyle));
    m_ui->cbmemory->setStyleSheet(QLatin1String(kCheckStyle));
}

void LMCleanWidget::initConnections()
{
    connect(m_ui->close, &QToolButton::released, this, &LMCleanWidget::accept);
    connect(m_ui->pbclean, &QPushButton::released, this, &LMCleanWidget::slotClean);
}

void LMCleanWidget::drawBackground(QPainter &painter)
{
    const int w = width();
    const QPixmap top(QStringLiteral(":/clean/top"));
    // The picture is stretched, ignoring its proportions, to the full width and the band height.
    // If the resource is missing, the band keeps the black that paintEvent fills in first.
    if (!top.isNull())
        painter.drawPixmap(0, 0, top.scaled(w, kBandHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (height() > kBandHeight)
        painter.fillRect(0, kBandHeight, w, height() - kBandHeight, Qt::white);
}

void LMCleanWidget::slotClean()
{
    // With nothing ticked, only the question box appears and the status label is left untouched.
    if (!m_ui->cbcache->isChecked() && !m_ui->cbmemory->isChecked()) {
        LMMsgBox::ask(this, QStringLiteral("请选择清理项目"));
        return;
    }
    m_ui->lbinfo->setText(QStringLiteral("开始清理...."));
    if (m_ui->cbcache->checkState() == Qt::Checked)
        clearBrowserCache();
    if (m_ui->cbmemory->isChecked()) {
        // The trim runs synchronously. Only the new reading is deferred.
        trimAllWorkingSets();
        // The pause lets the trimmed processes give their memory back; the window keeps
        // painting and stays movable meanwhile, but takes no second clean.
        m_ui->pbclean->setEnabled(false);
        // With this as the context object, Qt drops the timer if the widget is destroyed before it
        // fires.
        QTimer::singleShot(m_measureDelay, this, [this] {
            showMemory();
            m_ui->pbclean->setEnabled(true);
            finishClean();
        });
        // On this path finishClean runs only from the timer, so the done text follows the new
        // reading.
        return;
    }
    // A cache-only clean finishes at once, without the pause.
    finishClean();
}

void LMCleanWidget::finishClean()
{
    m_ui->lbinfo->setText(QStringLiteral("清理完成...."));
    // Tied to this as well, so the restore is skipped if the window is gone.
    QTimer::singleShot(m_doneDelay, this, &LMCleanWidget::setOrigText);
}

void LMCleanWidget::setOrigText()
{
    m_ui->lbinfo->setText(QStringLiteral("让游戏运行更流畅！"));
}
