#pragma once

#include "widgets/lmbaseforewidget.h"

#include <memory>

namespace Ui {
class Gift;
}
class LMIEWidget;

// The gift window "礼包兑换": one embedded browser showing the site's gift pages, the
// overview of every gift or those of one game. Made once with the hall and reused.
class LMGiftWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMGiftWidget(QWidget *parent = nullptr);
    ~LMGiftWidget() override;

    void navigate(const QString &address);
    LMIEWidget *browser() const { return m_pBrowser; }

protected:
    void initUi() override;
    void initConnections() override;

private:
    std::unique_ptr<Ui::Gift> m_ui;
    LMIEWidget *m_pBrowser = nullptr;
};
