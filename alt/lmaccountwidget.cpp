/*
 * Builds the first-column cell of an alt-account row: an icon label, chosen by whether level is
 * "child", then a label with the username, both held to the left by a trailing spacer.
 */
#include "alt/lmaccountwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

LMAccountWidget::LMAccountWidget(QWidget *parent, const QString &username, const QString &level)
    : QWidget(parent)
    , m_pIcon(new QLabel(this))
    , m_pName(new QLabel(this))
{
    // Any level other than "child", an empty one included, gets the big icon.
    const bool child = level == QLatin1String("child");
    m_pIcon->setObjectName(QStringLiteral("lbicon"));
    m_pIcon->setPixmap(QPixmap(child ? QStringLiteral(":/small/small") : QStringLiteral(":/small/big")));
    // Tests and style sheets tell the two icons apart by this.
    m_pIcon->setProperty("icon", child ? QStringLiteral(":/small/small") : QStringLiteral(":/small/big"));
    m_pName->setObjectName(QStringLiteral("lbname"));
    m_pName->setText(username);

    auto *row = new QHBoxLayout(this);
    // A 12-pixel left margin only; the expanding spacer added last takes all the remaining width.
    row->setContentsMargins(12, 0, 0, 0);
    row->setSpacing(1);
    row->addWidget(m_pIcon);
    row->addWidget(m_pName);
    row->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}
