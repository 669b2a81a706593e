/*
 * Encodes text as UTF-8 bytes at error-correction level M with qrencode and paints its dark
 * modules onto a white square image.
 */
#include "QrCode.h"

#include <QPainter>
#include <qrencode.h>

QImage QrCodeImage(const QString& text, int side)
{
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return QImage();
    const int n = code->width;
    const int quiet = 2;
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // The code is n modules wide, plus two quiet modules on each side. A 21-module code at side
    // 250 gets 250 / 25 = 10 px per cell.
    const double cell = double(side) / (n + 2 * quiet);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                p.drawRect(QRectF((x + quiet) * cell, (y + quiet) * cell, cell + 0.01, cell + 0.01));
    QRcode_free(code);
    return img;
}
