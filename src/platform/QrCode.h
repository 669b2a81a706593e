#pragma once
#include <QImage>
#include <QString>

// A QR code of the text, drawn black on white with a quiet zone, scaled to fit side x side.
// A null image when the text cannot be encoded.
QImage QrCodeImage(const QString& text, int side);
