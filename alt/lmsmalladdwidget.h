#pragma once

#include "core/lmsmallinfo.h"
#include "widgets/lmbaseforewidget.h"

#include <memory>

namespace Ui {
class SmallAdd;
}

// "添加小号": binds an existing site account as an alt account of the signed-in user for a
// game and server chosen on the selection page.
class LMSmallAddWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMSmallAddWidget(QWidget *parent = nullptr);
    ~LMSmallAddWidget() override;

    // The bound account, valid after the dialog returned 1.
    LMSmallInfo info() const { return m_info; }

protected:
    void initUi() override;
    void initConnections() override;

private slots:
    void slot_pbadd_clicked();
    void slot_pbselect_clicked();

private:
    std::unique_ptr<Ui::SmallAdd> m_ui;
    LMSmallInfo m_info;
};
