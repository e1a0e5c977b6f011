#pragma once

#include "widgets/lmbaseforewidget.h"

#include <memory>

namespace Ui {
class SmallSelectServer;
}
class LMIEWidget;

// "游戏及区服选择": shows the application service's selection page; the page hands the
// choice back through window.external.CppCall, which the caller reads after OK.
class LMSmallSelectServerWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMSmallSelectServerWidget(QWidget *parent = nullptr);
    ~LMSmallSelectServerWidget() override;

    LMIEWidget *browser() const { return m_pBrowser; }

protected:
    void initUi() override;
    void initConnections() override;

private slots:
    void slot_pbok_clicked();

private:
    std::unique_ptr<Ui::SmallSelectServer> m_ui;
    LMIEWidget *m_pBrowser = nullptr;
};
