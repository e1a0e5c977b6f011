#pragma once

#include <QWidget>

class QLabel;

// Column 0 of an alt-account row: an icon for the kind of account and its name.
class LMAccountWidget final : public QWidget
{
    Q_OBJECT

public:
    LMAccountWidget(QWidget *parent, const QString &username, const QString &level);

    QLabel *iconLabel() const { return m_pIcon; }
    QLabel *nameLabel() const { return m_pName; }

private:
    QLabel *m_pIcon = nullptr;
    QLabel *m_pName = nullptr;
};
