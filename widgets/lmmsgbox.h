#pragma once

#include <QColor>
#include <QDialog>

#include "widgets/lmwindowdrag.h"

namespace Ui {
class MsgBox;
}

// The frameless message box ("提示" boxes of every window): OK and the close button accept,
// Cancel rejects; it can be dragged by any spot.
class LMMsgBox final : public QDialog
{
    Q_OBJECT

public:
    explicit LMMsgBox(QWidget *parent = nullptr);
    ~LMMsgBox() override;

    void setMessage(const QString &text, bool showCancel = false,
                    const QString &title = QStringLiteral("提示"));

    Ui::MsgBox *form() const { return m_pUi; }

    // Shows a box with text and waits for the answer: 1 for OK (or the close button),
    // 0 for Cancel.
    static int ask(QWidget *parent, const QString &text, bool showCancel = false,
                   const QString &title = QStringLiteral("提示"));

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_bandColors[3] = {QColor(78, 140, 249, 250), QColor(78, 140, 249, 240), QColor(78, 140, 249, 250)};
    Ui::MsgBox *m_pUi = nullptr;
    LMWindowDrag m_drag;
};
