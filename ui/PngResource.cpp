// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/PngResource.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

namespace {
// Bytes of a resource; empty when it is missing or empty.
QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Any format Qt reads, as the platform's decoder would take it; drawn
// often, so kept premultiplied.
QImage decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    // Read as PNG first, by Qt's own reader alone: left to guess, the
    // reader loads every image format plug-in (and the libraries they link)
    // to ask each whether it knows the bytes, which holds up the window's
    // start. Anything else Qt reads still decodes after that.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader png(&buffer, "png");
    png.setAutoDetectImageFormat(false);
    QImage image = png.read();
    if (image.isNull())
        image = QImage::fromData(bytes);
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
} // namespace

QImage LoadPngResource(std::uint16_t number, const char *type)
{
    if (!type || !*type)
        return {};
    // Resource type names are stored in upper case.
    const QString path = QStringLiteral(":/%1/%2").arg(QString::fromLatin1(type).toUpper()).arg(number);
    return decode(resourceBytes(path));
}

QIcon LoadIconResource(std::uint16_t number)
{
    const QDir group(QStringLiteral(":/ICON/%1").arg(number));
    QIcon icon;
    for (const QString &size : group.entryList(QDir::Files)) {
        const QImage image = decode(resourceBytes(group.filePath(size)));
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
