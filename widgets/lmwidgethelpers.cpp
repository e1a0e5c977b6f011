#include "widgets/lmwidgethelpers.h"

#include "core/lmservice.h"
#include "widgets/lmwait.h"

#include <QFont>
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
    QObject::connect(reply, &QNetworkReply::finished, &wait, &LMWait::stop);
    wait.start(widget ? widget->window() : nullptr);
    wait.exec();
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
