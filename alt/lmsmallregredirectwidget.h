#pragma once

#include "core/lmsmallinfo.h"
#include "widgets/lmbaseforewidget.h"

#include <memory>

namespace Ui {
class SmallRegRedirect;
}

// "绑定游戏": binds a game and server to an alt account. Mode 0 binds a newly registered
// account to the signed-in user; mode 1 attaches a game to an existing alt account.
class LMSmallRegRedirectWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    LMSmallRegRedirectWidget(QWidget *parent, int mode);
    ~LMSmallRegRedirectWidget() override;

    void setInfo(const LMSmallInfo &info) { m_info = info; }
    LMSmallInfo info() const { return m_info; }

protected:
    void initUi() override;
    void initConnections() override;

private slots:
    void slot_pbselect_clicked();
    void slot_pbadd_clicked();

private:
    std::unique_ptr<Ui::SmallRegRedirect> m_ui;
    LMSmallInfo m_info;
    int m_nMode;
};
