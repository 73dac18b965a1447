// SPDX-License-Identifier: GPL-3.0-or-later

// The committed picture set as the program embeds it: size, pixel format,
// transparent ground, the colours that tell the pictures apart, and that
// drawing it again gives the same pixels, byte for byte the same run to run.
#include "ui/PngResource.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <optional>

namespace {
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bit depth and colour type from the header, which a PNG must carry first,
// right after the signature. Qt's reader gives the same image format for
// 8-bit RGBA and for RGB with a transparent colour, so it cannot tell them.
struct PngHeader
{
    QSize size;
    int bitDepth = 0;
    int colourType = 0; // 6: RGB with alpha, 3: palette
};

std::optional<PngHeader> readPngHeader(const QByteArray &png)
{
    const QByteArray start = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("\0\0\0\x0dIHDR", 8);
    if (png.size() < 33 || !png.startsWith(start))
        return std::nullopt;
    const auto *ihdr = reinterpret_cast<const uchar *>(png.constData()) + 16;
    return PngHeader{QSize(static_cast<int>(qFromBigEndian<quint32>(ihdr)),
                           static_cast<int>(qFromBigEndian<quint32>(ihdr + 4))),
                     ihdr[8], ihdr[9]};
}

#ifdef QELVO_PICTURES_TOOL
const QStringList GENERATED_FILES = {"png/135.png", "png/138.png", "png/139.png", "png/141.png", "png/142.png",
                                     "png/143.png", "png/144.png", "png/146.png", "png/147.png",
                                     "icon/qelvo-256.png", "icon/qelvo-128.png", "icon/qelvo-64.png",
                                     "icon/qelvo-48.png", "icon/qelvo-32.png", "icon/qelvo-16.png"};

// The first pixel where the two differ, or nothing when they are the same
// size and every pixel is equal (straight ARGB, so any colour under zero
// alpha counts too).
std::optional<QPoint> firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QPoint(-1, -1);
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x)
            if (left.pixel(x, y) != right.pixel(x, y))
                return QPoint(x, y);
    return std::nullopt;
}

bool runTool(const QString &outputDir)
{
    QProcess tool;
    tool.start(QStringLiteral(QELVO_PICTURES_TOOL), {outputDir});
    return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}
#endif

bool near(const QColor &actual, const QColor &expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
} // namespace

class PictureSetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout_data();
    void layout();
    void colours_data();
    void colours();
    void logoLeavesItsBottomRowsClear();
    void regeneratesTheSamePixels();
};

void PictureSetTest::layout_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("palette");

    QTest::newRow("135 green lamp") << 135 << QSize(96, 95) << false;
    QTest::newRow("138 red lamp") << 138 << QSize(96, 95) << false;
    QTest::newRow("139 yellow lamp") << 139 << QSize(96, 95) << false;
    QTest::newRow("141 logo") << 141 << QSize(478, 201) << false;
    QTest::newRow("142 screen") << 142 << QSize(213, 213) << false;
    QTest::newRow("143 gear") << 143 << QSize(128, 128) << false;
    QTest::newRow("144 magnifier") << 144 << QSize(128, 128) << false;
    QTest::newRow("146 raised face") << 146 << QSize(254, 86) << false;
    QTest::newRow("147 pressed face") << 147 << QSize(255, 92) << true;
}

// 8-bit RGB with alpha, or 8-bit palette with a transparency entry; the
// corners fully transparent, and for the pressed face every outermost pixel.
void PictureSetTest::layout()
{
    QFETCH(int, number);
    QFETCH(QSize, size);
    QFETCH(bool, palette);

    const QByteArray bytes = fileBytes(QStringLiteral(":/PNG/%1").arg(number));
    const std::optional<PngHeader> png = readPngHeader(bytes);
    QVERIFY(png);
    QCOMPARE(png->size, size);
    QCOMPARE(png->bitDepth, 8);
    QCOMPARE(png->colourType, palette ? 3 : 6);
    if (palette) {
        // Entry 0 is the transparent ground; tRNS arrives as the colour
        // table's alpha.
        const QImage indexed = QImage::fromData(bytes, "png");
        QCOMPARE(indexed.format(), QImage::Format_Indexed8);
        QVERIFY(indexed.colorCount() <= 256);
        QCOMPARE(indexed.color(0), qRgba(0, 0, 0, 0));
    }

    const QImage image = LoadPngResource(static_cast<std::uint16_t>(number), "png");
    QCOMPARE(image.size(), size);
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    if (palette) {
        for (int x = 0; x <= right; ++x) {
            QCOMPARE(qAlpha(image.pixel(x, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(x, bottom)), 0);
        }
        for (int y = 0; y <= bottom; ++y) {
            QCOMPARE(qAlpha(image.pixel(0, y)), 0);
            QCOMPARE(qAlpha(image.pixel(right, y)), 0);
        }
    }
}

void PictureSetTest::colours_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<int>("alphaFrom");
    QTest::addColumn<int>("alphaTo");

    // Lens colours low in the lens, away from the highlight.
    QTest::newRow("green lens") << 135 << QPoint(48, 72) << QColor(40, 190, 50) << 50 << 255 << 255;
    QTest::newRow("red lens") << 138 << QPoint(48, 72) << QColor(220, 50, 35) << 50 << 255 << 255;
    QTest::newRow("yellow lens") << 139 << QPoint(48, 72) << QColor(245, 200, 30) << 50 << 255 << 255;
    QTest::newRow("lamp rim is translucent grey") << 135 << QPoint(48, 4) << QColor(225, 225, 228) << 30 << 100 << 250;
    QTest::newRow("blue magnifier lens") << 144 << QPoint(60, 62) << QColor(60, 140, 235) << 60 << 200 << 255;
    QTest::newRow("dark screen") << 142 << QPoint(60, 170) << QColor(6, 30, 16) << 20 << 255 << 255;
    QTest::newRow("raised beige") << 146 << QPoint(127, 43) << QColor(231, 224, 185) << 8 << 255 << 255;
    QTest::newRow("pressed darker beige") << 147 << QPoint(127, 46) << QColor(209, 202, 163) << 8 << 255 << 255;
}

void PictureSetTest::colours()
{
    QFETCH(int, number);
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    QFETCH(int, tolerance);
    QFETCH(int, alphaFrom);
    QFETCH(int, alphaTo);

    const QColor actual = LoadPngResource(static_cast<std::uint16_t>(number), "png").pixelColor(at);
    QVERIFY2(near(actual, colour, tolerance) && actual.alpha() >= alphaFrom && actual.alpha() <= alphaTo,
             qPrintable(describe(actual)));
}

// Drawn at 0.3 from y 8, the logo's rows from 180 on land at y 62 and below,
// where the readings frame runs across at y 66: they hold nothing.
void PictureSetTest::logoLeavesItsBottomRowsClear()
{
    const QImage logo = LoadPngResource(141, "png");
    QCOMPARE(logo.height(), 201);
    for (int y = 180; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            QVERIFY2(qAlpha(logo.pixel(x, y)) == 0, qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
}

// A fresh drawing decodes to the committed pixels, and a second run writes
// the same bytes as the first: nothing in the files depends on the time.
void PictureSetTest::regeneratesTheSamePixels()
{
#ifndef QELVO_PICTURES_TOOL
    QSKIP("built without the picture generator");
#else
    if (!QFontDatabase::families().contains(QStringLiteral("AR PL UMing CN")))
        QSKIP("the logo's face AR PL UMing CN is not installed");
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(first.isValid() && second.isValid());
    QVERIFY(runTool(first.path()));
    QVERIFY(runTool(second.path()));

    const QDir source(QStringLiteral(QELVO_SOURCE_DIR "/res"));
    for (const QString &name : GENERATED_FILES) {
        const QByteArray drawn = fileBytes(QDir(first.path()).filePath(name));
        QVERIFY2(!drawn.isEmpty(), qPrintable(name + " was not written"));
        QVERIFY2(drawn == fileBytes(QDir(second.path()).filePath(name)),
                 qPrintable(name + " differs between two runs"));

        const QImage committed(source.filePath(name));
        const QImage fresh = QImage::fromData(drawn, "png");
        QVERIFY2(!committed.isNull() && !fresh.isNull(), qPrintable(name));
        const std::optional<QPoint> at = firstDifference(committed, fresh);
        QVERIFY2(!at, qPrintable(at ? QStringLiteral("%1 differs from a fresh drawing at %2, %3")
                                            .arg(name).arg(at->x()).arg(at->y())
                                    : QString()));
    }
#endif
}

QTEST_MAIN(PictureSetTest)
#include "PictureSetTest.moc"
