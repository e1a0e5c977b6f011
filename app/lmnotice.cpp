#include "app/lmnotice.h"

#include <QMessageBox>

int showNotice(const QString &text, bool withCancel)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("提示"), text,
                    withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    box.setEscapeButton(withCancel ? QMessageBox::Ok : QMessageBox::NoButton);
    return box.exec() == QMessageBox::Cancel ? 0 : 1;
}
