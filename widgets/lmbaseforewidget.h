#pragma once

#include "core/lmtrayhost.h"
#include "platform/messages.h"
#include "widgets/lmwindowdrag.h"
#include "widgets/lmwndevent.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <future>

class LMShadow;
class LMToolButton;
class QEventLoop;
class QLabel;
class QPainter;
class QVBoxLayout;

// Border width of the frameless windows: left margin of the main layout, resize edges.
inline constexpr int kBorderWidth = 2;

// Base of every top-level window of the client except the message box and the wait dialog:
// no system frame, a painted background with a coloured top band, an optional title row,
// dragging by any empty spot, centring on show, modal runs with a result code and a drop
// shadow. The client's own window messages arrive through winEvent.
//
// Subclass constructors set their members (m_nTitleHeight, m_strBackImage, m_titleColor)
// and call their own initUi at the end; initUi builds the content, optionally calls
// createTitleBar, then initConnections and initWindow, in that order.
class LMBaseForeWidget : public QWidget, public LMWndEvent, public LMMessageReceiver
{
    Q_OBJECT

public:
    explicit LMBaseForeWidget(QWidget *parent = nullptr, const QString &title = QString(),
                              bool hasMin = true, bool hasClose = true);
    ~LMBaseForeWidget() override;

    // Shows the window modally and returns 1 after accept(), 0 after reject() or a plain hide.
    int execModal();
    void showActive();
    // The window takes the tray icon in the given state, comes back from the task bar if it
    // was minimised, and shows itself active (messages 2024, 2025 and 2026).
    void takeTrayAndShow(LMTrayState::State state);
    void toggleMaximized();

    // The native handle other windows address messages to (0 before initWindow).
    LMHandle handle() const { return m_handle; }
    LMShadow *shadow() const { return m_pShadow; }
    int result() const { return m_nResult; }

    void setVisible(bool visible) override;

    // The close button's look (images ":/pub/close", "closehover", "closeclick"), for
    // forms that bring their own title row.
    static QString closeStyleSheet();

    // Message dispatch of the client's window messages (system commands included).
    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override;

protected slots:
    void accept();
    void reject();
    void slotMinimized();
    void hideself();

protected:
    virtual void drawBackground(QPainter &painter);
    virtual void createTitleBar();
    virtual void initUi() = 0;
    virtual void initConnections();
    virtual void initWindow();
    virtual void applyLayeredStyle();
    virtual void createShadow();

    bool onNcHitTest(const LMNativeMessage &msg, qintptr *result) override;
    void onGetMinMaxInfo(const LMNativeMessage &msg, qintptr *result) override;

    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

    // Carries out a system command (minimise, maximise, restore, close, move) after
    // onSysCommand has seen it.
    void runSysCommand(quintptr command);
    // Asks onNcHitTest about a point in screen coordinates; LMHt::Client when unanswered.
    qintptr hitTest(const QPoint &globalPos);

    bool m_bDragFullWindows = false;
    LMShadow *m_pShadow = nullptr;
    QEventLoop *m_pEventLoop = nullptr;
    int m_nResult = 0;
    int m_nTitleHeight = 50;
    QString m_strBackImage;
    QString m_strTitle;
    QColor m_titleColor = QColor(0, 173, 250, 255);
    QLabel *m_pTitleLabel = nullptr;
    LMToolButton *m_pMinButton = nullptr;
    LMToolButton *m_pCloseButton = nullptr;
    QVBoxLayout *m_pMainLayout = nullptr;
    bool m_bHasMin = true;
    bool m_bHasClose = true;

private:
    void readBackImageAhead();
    QPixmap backImage();
    void registerHandle();
    void centerOnShow();
    void maximizeToLimits();

    LMHandle m_handle = 0;
    LMWindowDrag m_drag;
    QRect m_normalGeometry;
    bool m_inSysCommand = false;
    Qt::WindowStates m_lastState;
    // The background picture is read on a worker thread from initWindow() on, so that the
    // first paint does not draw the SVG itself; kept, with its path, for later paints.
    std::future<QImage> m_backImageAhead;
    QPixmap m_backPixmap;
    QString m_backPixmapPath;
};
