/*
 * The window owns its designer form through a unique_ptr. That is why the destructor is declared
 * here and defaulted in the .cpp, where Ui::LMUninsOkWidget is a complete type.
 */
#pragma once

#include "widgets/lmbaseforewidget.h"

#include <memory>

namespace Ui {
class LMUninsOkWidget;
}

// Says the uninstallation is done; its button ends the process.
class LMUninsOkWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMUninsOkWidget(QWidget *parent = nullptr);
    ~LMUninsOkWidget() override;

    Ui::LMUninsOkWidget *form() const { return m_ui.get(); }

public slots:
    void slotOK();

protected:
    void initUi() override;
    void drawBackground(QPainter &painter) override;

private:
    std::unique_ptr<Ui::LMUninsOkWidget> m_ui;
};
