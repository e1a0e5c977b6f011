#pragma once

#include "core/lmsmallinfo.h"
#include "widgets/lmbaseforewidget.h"

#include <memory>

namespace Ui {
class SmallModifyNote;
}

// "修改小号": asks for a new note for one alt account.
class LMSmallModifyNoteWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMSmallModifyNoteWidget(QWidget *parent = nullptr);
    ~LMSmallModifyNoteWidget() override;

    // Shows the account and its game; the note field keeps its hint (the old note is not shown).
    void setInfo(const LMSmallInfo &info);
    // The new note, valid after the dialog returned 1.
    QString note() const { return m_strNote; }

protected:
    void initUi() override;
    void initConnections() override;

private slots:
    void slot_pbok_clicked();

private:
    std::unique_ptr<Ui::SmallModifyNote> m_ui;
    QString m_strNote;
};
