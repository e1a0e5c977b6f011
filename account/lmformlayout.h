#pragma once

#include <QList>

class QBoxLayout;
class QLayoutItem;
class QWidget;

// The windows' forms lay out everything below the title row in the form's own top
// layout, while the base's createTitleBar makes the window's main layout itself.
// takeFormItems empties and drops the form's top layout (the widgets stay children of
// the window, so empty spots still drag it); appendLayoutItems then adds those items,
// in order, below the title row.
QList<QLayoutItem *> takeFormItems(QWidget *window);
void appendLayoutItems(QBoxLayout *mainLayout, const QList<QLayoutItem *> &items);
