#pragma once

#include <QWidget>

class QLabel;
class QMovie;

// Animated progress bar of the setup windows: a looping animation covered by a white strip
// over the part not yet done.
class ProgressLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressLabel(QWidget *parent = nullptr);

    // fraction in [0, 1]; pause: sleep 20 ms after repainting, so the bar moves visibly.
    void setProgress(float fraction, bool pause = true);
    float progress() const { return m_fProgress; }

    // The cover's place and size for a fraction of a bar of the given width:
    // width = trunc(W - W * f), plus 1 while below W; x = trunc(W * f + 3).
    static int coverWidth(int barWidth, float fraction);
    static int coverX(int barWidth, float fraction);

    QLabel *coverLabel() const { return m_pCover; }
    QLabel *animationLabel() const { return m_pAnimation; }

private:
    QLabel *m_pAnimation = nullptr;
    QLabel *m_pCover = nullptr;
    QMovie *m_pMovie = nullptr;
    int m_nBarWidth = 0;
    int m_nBarHeight = 0;
    float m_fProgress = 0;
};
