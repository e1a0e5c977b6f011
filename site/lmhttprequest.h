#pragma once

#include <QByteArray>
#include <QHash>

// One parsed HTTP/1.1 request head; header names are lower-case.
struct LMHttpRequest
{
    QByteArray method;
    QByteArray target;      // origin form: "/path?query"
    QByteArray version;     // "HTTP/1.1"
    QHash<QByteArray, QByteArray> headers;

    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
};
