#pragma once
// lmChild<T>(window, "objectName"): a named child a test cannot do without (ends the test
// with the name when it is missing).
#include <QString>
#include <QWidget>
#include <QtGlobal>

template<typename T>
T *lmChild(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}
