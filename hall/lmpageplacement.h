#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class ChildWebHost;
class QWidget;

// Where the hall's game pages are on screen: the game area (a native widget of the hall
// that the current page fills) and, for full screen, a window covering one screen.
class LMPagePlacement final : public QObject
{
    Q_OBJECT

public:
    explicit LMPagePlacement(QWidget *hall);
    ~LMPagePlacement() override;

    QWidget *gameArea() const { return m_area; }
    QWidget *fullScreenHost() const { return m_fullScreen; }
    // The game area in hall coordinates: x 1 to W - 1, y 76 to H - 29.
    static QRect gameAreaRect(const QSize &hall);
    void updateGeometry();
    // The game area is there only while a game tab is current.
    void setGameAreaVisible(bool visible);

    // The record's first page into the game area, shown; false without a page window.
    bool showPage(ChildWebHost *record);
    void hidePage(ChildWebHost *record, bool minimize = true);
    // Moves the record's page into the game area again (exactly one page window only).
    bool placePage(ChildWebHost *record);
    // The page to the front of the hall's windows, placed.
    bool raisePage(ChildWebHost *record);
    // The page covers the screen under point, or goes back into the game area.
    bool setFullScreen(ChildWebHost *record, bool on, const QPoint &point);

private:
    QWidget *m_hall;
    QWidget *m_area;
    QPointer<QWidget> m_fullScreen;
};
