/*
 * Moves a window's designer-made form below the title row that createTitleBar builds:
 * takeFormItems detaches every item and deletes the form's top layout, and appendLayoutItems
 * re-adds the items in order.
 */
#include "account/lmformlayout.h"

#include <QBoxLayout>
#include <QLayoutItem>
#include <QWidget>

QList<QLayoutItem *> takeFormItems(QWidget *window)
{
    QList<QLayoutItem *> items;
    QLayout *form = window->layout();
    if (!form)
        return items;
    // takeAt(0) returns null once the layout is empty; taking from the front keeps the order.
    while (QLayoutItem *item = form->takeAt(0)) {
        // Nested layouts are QObject children of the form layout: free them before it goes.
        if (QLayout *inner = item->layout())
            inner->setParent(nullptr);
        items.append(item);
    }
    delete form;
    return items;
}

void appendLayoutItems(QBoxLayout *mainLayout, const QList<QLayoutItem *> &items)
{
    for (QLayoutItem *item : items) {
        if (QLayout *inner = item->layout()) {
            mainLayout->addLayout(inner);
        } else if (QWidget *widget = item->widget()) {
            // Only the wrapper item goes; addWidget makes a new item for the widget.
            delete item;
            mainLayout->addWidget(widget);
        } else {
            mainLayout->addItem(item);
        }
    }
}
