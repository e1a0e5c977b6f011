#include "app/lmnotice.h"

#include "widgets/lmmsgbox.h"

int showNotice(const QString &text, bool withCancel)
{
    LMMsgBox box;
    box.setMessage(text, withCancel, QStringLiteral("提示"));
    // OK and the box's close button both accept.
    return box.exec() == QDialog::Accepted ? 1 : 0;
}
