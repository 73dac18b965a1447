// SPDX-License-Identifier: GPL-3.0-or-later

// qelvo-pictures OUTPUT-DIR: draws the picture set into OUTPUT-DIR/png/NNN.png
// and the application icon into OUTPUT-DIR/icon/qelvo-NN.png. The drawing is
// deterministic and the files carry no time or text, so running it again
// gives the same bytes. Everything is drawn, encoded and read back before
// anything is written: a run that fails leaves the files as they were.
#include "pictures/PaletteImage.h"
#include "pictures/Pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>

#include <cstdio>
#include <functional>

namespace {
enum class Encoding { Rgba, Palette };

struct Output
{
    QString path;
    std::function<QImage()> draw;
    Encoding encoding;
};

// Qt's PNG handler scales the "compression" value from 0..100 down to the
// zlib level by * 9 / 91, so 9 would mean level 0 (stored); 100 is level 9.
constexpr int PNG_COMPRESSION = 100;

// A new QImage takes its resolution from the screen and Qt always writes it
// as pHYs; fixed at 96 dpi so the bytes do not depend on the platform.
constexpr int DOTS_PER_METRE = 3780;

QByteArray writePng(QImage image)
{
    image.setDotsPerMeterX(DOTS_PER_METRE);
    image.setDotsPerMeterY(DOTS_PER_METRE);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(PNG_COMPRESSION);
    return writer.write(image) ? buffer.data() : QByteArray();
}

// The bytes are kept only when they read back as the intended kind of PNG
// with exactly the pixels meant: Qt writes an all-grey colour table as grey
// without alpha, for one.
QByteArray encode(const Output &output)
{
    const QImage drawn = output.draw();
    if (drawn.isNull())
        return {};
    const QImage image = output.encoding == Encoding::Rgba ? drawn.convertToFormat(QImage::Format_ARGB32)
                                                           : ToPaletteImage(drawn);
    const QByteArray bytes = writePng(image);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "png");
    if (reader.imageFormat() != image.format())
        return {};
    const QImage decoded = reader.read();
    const bool same = !decoded.isNull()
        && decoded.convertToFormat(QImage::Format_ARGB32) == image.convertToFormat(QImage::Format_ARGB32);
    return same ? bytes : QByteArray();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;
    existing.close();
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
} // namespace

int main(int argc, char *argv[])
{
    // Text needs Qt's font database, hence an application object; it never
    // shows a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: qelvo-pictures OUTPUT-DIR\n");
        return 2;
    }

    const QList<Output> outputs = {
        {"png/135.png", [] { return DrawLamp(LampColour::Green); }, Encoding::Rgba},
        {"png/138.png", [] { return DrawLamp(LampColour::Red); }, Encoding::Rgba},
        {"png/139.png", [] { return DrawLamp(LampColour::Yellow); }, Encoding::Rgba},
        {"png/141.png", DrawLogo, Encoding::Rgba},
        {"png/142.png", DrawScreenIcon, Encoding::Rgba},
        {"png/143.png", DrawGearIcon, Encoding::Rgba},
        {"png/144.png", DrawMagnifierIcon, Encoding::Rgba},
        {"png/146.png", DrawRaisedFace, Encoding::Rgba},
        {"png/147.png", DrawPressedFace, Encoding::Palette},
        {"icon/qelvo-256.png", [] { return DrawAppIcon(256); }, Encoding::Rgba},
        {"icon/qelvo-128.png", [] { return DrawAppIcon(128); }, Encoding::Rgba},
        {"icon/qelvo-64.png", [] { return DrawAppIcon(64); }, Encoding::Rgba},
        {"icon/qelvo-48.png", [] { return DrawAppIcon(48); }, Encoding::Rgba},
        {"icon/qelvo-32.png", [] { return DrawAppIcon(32); }, Encoding::Rgba},
        {"icon/qelvo-16.png", [] { return DrawAppIcon(16); }, Encoding::Rgba},
    };
    QList<QByteArray> encoded;
    for (const Output &output : outputs) {
        encoded.append(encode(output));
        if (encoded.last().isEmpty()) {
            std::fprintf(stderr, "qelvo-pictures: %s could not be drawn as intended; nothing written\n",
                         qPrintable(output.path));
            return 1;
        }
    }

    QDir root(arguments.at(1));
    if (!root.mkpath("png") || !root.mkpath("icon")) {
        std::fprintf(stderr, "qelvo-pictures: cannot create the folders under %s\n", qPrintable(root.path()));
        return 1;
    }
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const QString path = root.filePath(outputs.at(i).path);
        if (!write(path, encoded.at(i))) {
            std::fprintf(stderr, "qelvo-pictures: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
