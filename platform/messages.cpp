#include "messages.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {

// Each registration gets a number of its own: window numbers come back (a page host that
// ends and another that starts may show the same number), and a message posted to the
// window that had it must not reach the one that has it now.
struct Registration
{
    LMMessageReceiver *receiver = nullptr;
    quint64 serial = 0;
};

QMutex g_registryMutex;
QHash<LMHandle, Registration> g_registry;
quint64 g_nextSerial = 0;

LMMessageReceiver *receiverFor(LMHandle handle)
{
    QMutexLocker lock(&g_registryMutex);
    return g_registry.value(handle).receiver;
}

Registration registrationOf(LMHandle handle)
{
    QMutexLocker lock(&g_registryMutex);
    return g_registry.value(handle);
}

bool onGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Runs fn on the GUI thread and waits for it; the receiver is looked up there, so a window
// unregistered meanwhile is simply not called.
template<typename Fn>
void callOnGuiThread(Fn fn)
{
    if (onGuiThread())
        fn();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}

} // namespace

namespace LMMessages {

void registerWindow(LMHandle handle, LMMessageReceiver *receiver)
{
    if (!handle || !receiver)
        return;
    QMutexLocker lock(&g_registryMutex);
    Registration &entry = g_registry[handle];
    if (entry.receiver != receiver)
        entry = Registration{receiver, ++g_nextSerial};
}

void unregisterWindow(LMHandle handle)
{
    QMutexLocker lock(&g_registryMutex);
    g_registry.remove(handle);
}

bool isWindow(LMHandle handle)
{
    return receiverFor(handle) != nullptr;
}

bool postMessage(LMHandle handle, uint message, quintptr wParam, quintptr lParam)
{
    QCoreApplication *app = QCoreApplication::instance();
    const Registration target = registrationOf(handle);
    if (!app || !target.receiver)
        return false;
    QMetaObject::invokeMethod(app, [=] {
        const Registration now = registrationOf(handle);
        if (now.receiver && now.serial == target.serial)
            now.receiver->postedEvent(message, wParam, lParam);
    }, Qt::QueuedConnection);
    return true;
}

qintptr sendMessage(LMHandle handle, uint message, quintptr wParam, quintptr lParam)
{
    qintptr result = 0;
    callOnGuiThread([&] {
        if (LMMessageReceiver *r = receiverFor(handle)) {
            if (!r->winEvent(message, wParam, lParam, &result))
                result = 0;
        }
    });
    return result;
}

bool sendCopyData(LMHandle to, LMHandle from, quintptr code, const QByteArray &payload)
{
    bool taken = false;
    callOnGuiThread([&] {
        if (LMMessageReceiver *r = receiverFor(to))
            taken = r->copyData(from, code, payload);
    });
    return taken;
}

} // namespace LMMessages
