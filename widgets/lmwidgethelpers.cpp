#include "widgets/lmwidgethelpers.h"

#include "core/lmservice.h"
#include "widgets/lmwait.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QEventLoop>
#include <QNetworkReply>
#include <QWidget>

namespace {

// Runs the wait dialog over the owner's window until the reply has finished.
void presentWait(QObject *owner, QNetworkReply *reply)
{
    if (!reply || reply->isFinished())
        return;
    QWidget *widget = qobject_cast<QWidget *>(owner);
    LMWait wait(widget ? widget->window() : nullptr);
    wait.setWindowModality(Qt::ApplicationModal);
    wait.start(widget ? widget->window() : nullptr);
    // Showing the dialog may already deliver the reply's end; QDialog::exec would then
    // wait forever. A loop of our own is entered only while the reply still runs.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    wait.show();
    if (!reply->isFinished())
        loop.exec(QEventLoop::DialogExec);
    wait.stop();
}

} // namespace

void installWidgetHooks()
{
    lmInitResources();
    setBlockingWaitPresenter(presentWait);
}

void setFontPixelSize(QWidget *widget, int px, bool bold)
{
    if (!widget)
        return;
    QFont font = widget->font();
    font.setPixelSize(px);
    font.setBold(bold);
    widget->setFont(font);
}

void drawIconArea(QPainter &painter, int iconWidth, int height, const QString &icon, double xFactor)
{
    if (iconWidth <= 0 || height <= 4)
        return;
    QPixmap area(iconWidth, height - 4);
    area.fill(Qt::white);
    const QPixmap pixmap(icon);
    if (!pixmap.isNull()) {
        QPainter p(&area);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawPixmap(int((iconWidth - pixmap.width()) * xFactor), (area.height() - pixmap.height()) / 2, pixmap);
    }
    painter.drawPixmap(2, 2, area);
}
