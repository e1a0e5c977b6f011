/*
 * Builds the message box from its designer form, wires OK and the close button to accept and
 * Cancel to reject, and paints a 31-pixel gradient band over a white body inside a border. ask
 * creates a box on the stack, fills it, runs it with exec and maps Accepted to 1 and any other
 * outcome to 0. Mouse press, move and release go through an LMWindowDrag so the frameless box can
 * be moved by any spot.
 */
#include "widgets/lmmsgbox.h"

#include "ui_lmmsgbox.h"
#include "widgets/lmwidgethelpers.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

LMMsgBox::LMMsgBox(QWidget *parent)
    : QDialog(parent)
    , m_pUi(new Ui::MsgBox)
{
    lmInitResources();
    // No system frame, so the painted band and the drag handling stand in for the title bar.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog | Qt::ToolTip);
    m_pUi->setupUi(this);
    m_pUi->close->setPlain(true);
    m_pUi->close->setStyleSheet(QStringLiteral(
        "QToolButton{border:none;border-image:url(:/pub/close)}"
        "QToolButton:hover{border-image:url(:/pub/closehover)}"
        "QToolButton:pressed{border-image:url(:/pub/closeclick)}"));
    connect(m_pUi->pbok, &QPushButton::released, this, &QDialog::accept);
    connect(m_pUi->pbcancel, &QPushButton::released, this, &QDialog::reject);
    // The close button accepts, so ask returns 1 for it just as for OK.
    connect(m_pUi->close, &LMToolButton::released, this, &QDialog::accept);
}

LMMsgBox::~LMMsgBox()
{
    delete m_pUi;
}

void LMMsgBox::setMessage(const QString &text, bool showCancel, const QString &title)
{
    m_pUi->lbtitle->setText(title);
    m_pUi->lbinfo->setText(text);
    m_pUi->pbcancel->setVisible(showCancel);
}

int LMMsgBox::ask(QWidget *parent, const QString &text, bool showCancel, const QString &title)
{
    LMMsgBox box(parent);
    box.setMessage(text, showCancel, title);
    // Any other outcome, such as Cancel or Escape (which QDialog turns into reject), gives 0.
    return box.exec() == QDialog::Accepted ? 1 : 0;
}

void LMMsgBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPainterPath band;
    band.setFillRule(Qt::WindingFill);
    band.addRect(0, 0, width(), 31);
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    // Stops at both ends and the middle make the band's gradient run left to right.
    gradient.setColorAt(0.0, m_bandColors[0]);
    gradient.setColorAt(0.5, m_bandColors[1]);
    gradient.setColorAt(1.0, m_bandColors[2]);
    painter.fillPath(band, gradient);
    // The white body exists only when the box is taller than the band; a box of 31 pixels or less
    // would give an empty or negative pixmap height.
    if (height() > 31) {
        QPixmap body(width(), height() - 31);
        body.fill(Qt::white);
        painter.drawPixmap(0, 31, body);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The border reuses the band's first colour, inset by 1 so the 2-pixel stroke stays inside.
    painter.setPen(QPen(m_bandColors[0], 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void LMMsgBox::mousePressEvent(QMouseEvent *event)
{
    // Only the left button starts a drag.
    if (event->button() == Qt::LeftButton)
        m_drag.begin(this, {}, event->globalPosition().toPoint());
    // Following the mouse by hand needs the moves that come after this press.
    event->setAccepted(m_drag.isActive());
}

void LMMsgBox::mouseMoveEvent(QMouseEvent *event)
{
    // Moves reach QDialog only when the drag did not use them.
    if (!m_drag.mouseMoved(event->globalPosition().toPoint()))
        QDialog::mouseMoveEvent(event);
}

void LMMsgBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_drag.mouseReleased())
        QDialog::mouseReleaseEvent(event);
}
