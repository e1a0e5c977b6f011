#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

// The soft drop shadow of a frameless window: a separate translucent tool window that
// sticks out `width` pixels on the left, right and bottom of its owner (none above it),
// follows the owner on move, resize, show, hide and activation, and never takes focus or
// mouse input. Without a compositor translucency would paint black, so the shadow is
// then a thin grey line along the same three sides.
class LMShadow final : public QWidget
{
    Q_OBJECT

public:
    LMShadow();
    ~LMShadow() override;

    void attach(QWidget *owner, int width);
    QWidget *owner() const { return m_owner; }
    int shadowWidth() const { return m_nWidth; }
    bool isTranslucent() const { return m_bTranslucent; }

    // Places the shadow behind the owner's current rectangle and repaints it.
    void updateShadow();

    // The shadow's picture for a shadow window of size w x h (exposed for tests).
    static QImage renderShadow(const QSize &size, int width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void followOwner();

    QPointer<QWidget> m_owner;
    int m_nWidth = 6;
    bool m_bTranslucent = false;
    bool m_bOwnerPainted = false;
    QImage m_image;
};
