// SPDX-License-Identifier: GPL-3.0-or-later

// A picture scaled once draws the pixels a smooth draw into its rectangle
// gives, at every device pixel ratio, and is scaled again when the ratio
// changes.
#include "ui/PngResource.h"
#include "ui/ScaledPicture.h"

#include <QPainter>
#include <QTest>

class ScaledPictureTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsASmoothDraw_data();
    void sameAsASmoothDraw();
    void scaledAgainForANewRatio();
};

void ScaledPictureTest::sameAsASmoothDraw_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio");

    // Lamp, logo and a group icon at the sizes the window draws them,
    // and a button face; on ordinary and doubled screens.
    const std::tuple<const char *, int, QSize> pictures[] = {
        {"lamp", 135, QSize(38, 38)}, {"logo", 141, QSize(143, 60)}, {"icon", 142, QSize(60, 60)},
        {"face", 146, QSize(120, 40)}};
    for (const auto &[name, number, size] : pictures) {
        for (qreal ratio : {1.0, 2.0})
            QTest::addRow("%s at %g", name, ratio) << number << size << ratio;
    }
}

void ScaledPictureTest::sameAsASmoothDraw()
{
    QFETCH(int, number);
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);
    const QImage source = LoadPngResource(static_cast<std::uint16_t>(number), "png");
    QVERIFY(!source.isNull());
    const ScaledPicture picture(source, size);
    const QPoint at(13, 7);

    auto canvas = [&] {
        QImage image(QSize(200, 100) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(236, 233, 216));
        return image;
    };
    QImage direct = canvas();
    QImage cached = canvas();
    {
        QPainter painter(&direct);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(at, size), source);
    }
    {
        QPainter painter(&cached);
        picture.draw(painter, at);
    }
    QCOMPARE(cached, direct);
}

void ScaledPictureTest::scaledAgainForANewRatio()
{
    const ScaledPicture picture(LoadPngResource(135, "png"), QSize(38, 38));
    QCOMPARE(picture.at(1.0).size(), QSize(38, 38));
    QCOMPARE(picture.at(2.0).size(), QSize(76, 76));
    QCOMPARE(picture.at(2.0).devicePixelRatio(), 2.0);
    QCOMPARE(picture.at(1.0).size(), QSize(38, 38));
}

QTEST_MAIN(ScaledPictureTest)
#include "ScaledPictureTest.moc"
