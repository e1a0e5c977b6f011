/*
 * Grabs a rectangle of the primary screen and returns the fraction of its pixels whose red, green
 * and blue each lie within 23 of the colour, from 0 to 1.
 */
#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>

// Share of the pixels of a screen rectangle close to a colour (0 when nothing could be read).
inline double lmColourShare(const QRect &rect, QColor colour)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(),
                                                                      rect.height()).toImage();
    if (image.isNull() || image.width() * image.height() == 0)
        return 0;
    int hits = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 24 && qAbs(c.green() - colour.green()) < 24
                && qAbs(c.blue() - colour.blue()) < 24)
                ++hits;
        }
    }
    // The division is done in double; for example, 40 hits in a 10×10 grab give 0.4.
    return double(hits) / (image.width() * image.height());
}
