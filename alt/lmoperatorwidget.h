#pragma once

#include "core/lmsmallinfo.h"

#include <QWidget>

class QPushButton;

// Column 3 of an alt-account row: starts the account's game in the hall and offers, in its
// menu, a new note, a game binding (while the account has none) and the removal of the
// binding. Its signals go out only after the service accepted the change.
class LMOperatorWidget final : public QWidget
{
    Q_OBJECT

public:
    LMOperatorWidget(QWidget *parent, int row);

    void setInfo(const LMSmallInfo &info) { m_info = info; }
    LMSmallInfo info() const { return m_info; }
    int row() const { return m_nRow; }
    // The row above was removed.
    void decreaseRow() { --m_nRow; }

    QPushButton *enterGameButton() const { return m_pEnterGame; }
    QPushButton *menuButton() const { return m_pMenu; }

signals:
    void signalChangeNote(int row, const QString &newnote);
    void signaldelsuccess(int row);
    void signalbindgame(int row, const LMSmallInfo &info);

private slots:
    void slot_pbMenu_released();
    void slot_pbEnterGame_released();
    void slot_modifynote();
    void slot_delbind();
    void slot_bindgame();

private:
    LMSmallInfo m_info;
    int m_nRow;
    QPushButton *m_pEnterGame = nullptr;
    QPushButton *m_pMenu = nullptr;
};
