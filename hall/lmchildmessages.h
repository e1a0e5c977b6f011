#pragma once

#include "core/lmsmallinfo.h"
#include "platform/messages.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// Turns the window messages the hall receives from its page hosts, its page watcher and
// the alt-account list into typed signals. Everything from a page host is untrusted: texts
// are read only as far as the bytes that arrived.
class LMChildMessages final : public QObject
{
    Q_OBJECT

public:
    static constexpr uint PageGoneMessage = 2234;

    explicit LMChildMessages(QObject *parent = nullptr);

    // True when the message is one of these (the caller decides about answering).
    bool decode(uint message, quintptr wParam, quintptr lParam);
    // WM_COPYDATA to the hall: code is its wParam, from its dwData (a page window).
    bool decodeCopyData(LMHandle from, quintptr code, const QByteArray &payload);

    // A UTF-16 text with its terminator, read up to the terminator but never beyond the data.
    static QString utf16Text(const QByteArray &payload);

signals:
    void pageCreated(quintptr cookie, LMHandle page);                   // 1725
    void pageCrashed(LMHandle page);                                    // 1739, code 10
    void pageGone(LMHandle page);                                       // 2234
    void pageTitle(LMHandle page, const QString &text, const QByteArray &raw); // copy data 1
    void pageNavigated(LMHandle page, const QString &address);          // copy data 2
    void smallGameRequested(const LMSmallInfo &info);                   // 1747
};
