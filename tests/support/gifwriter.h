#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <functional>

// Qt reads GIF but does not write it: a one-colour GIF of the given size, for tests and
// benchmarks.
QByteArray solidGif(QSize size);

// A GIF described by its rows, encoded with giflib.
struct GifPicture
{
    GifPicture(QSize size, QList<QRgb> colours = {qRgb(200, 40, 40)}, int frames = 1, bool interlaced = false)
        : size(size), colours(std::move(colours)), frames(frames), interlaced(interlaced)
    {
    }

    QSize size;
    QList<QRgb> colours; // the global table; padded to a power of two
    int frames;
    bool interlaced;
    int transparent = -1; // the colour index that is transparent, or none
    QRect frame;          // where the images lie on the screen; all of it when empty
    // Fills the colour indices of row y of a frame; every pixel is colour 0 without it.
    std::function<void(int frame, int y, quint8 *row)> row;
};
QByteArray makeGif(const GifPicture &picture);

// The GIF's logical screen and first image claim another size; the data stays as it was.
QByteArray withClaimedSize(QByteArray gif, QSize size);
