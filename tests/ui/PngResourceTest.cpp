// SPDX-License-Identifier: GPL-3.0-or-later

// The picture loader: lookup by number and type, and every way it gives
// null.
#include "ui/PngResource.h"

#include <QTest>

// Checks the picture and icon loaders against the program's own resources. Qt Test calls
// load_data() first and then runs load() once for each row, so a new case needs only a new row.
// iconGroup() stands apart, with one group that exists and one that gives a null icon.
class PngResourceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void load_data();
    void load();
    void iconGroup();
};

void PngResourceTest::load_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QSize>("size"); // empty: null expected

    QTest::newRow("lower-case type finds PNG") << 135 << QByteArray("png") << QSize(96, 95);
    QTest::newRow("upper-case type") << 141 << QByteArray("PNG") << QSize(478, 201);
    QTest::newRow("mixed-case type") << 143 << QByteArray("pNg") << QSize(128, 128);
    QTest::newRow("palette picture") << 147 << QByteArray("png") << QSize(255, 92);
    QTest::newRow("missing number") << 136 << QByteArray("png") << QSize();
    QTest::newRow("number 0") << 0 << QByteArray("png") << QSize();
    // Number 135 loads as png in the first row, so only the type can make this one null.
    QTest::newRow("other type") << 135 << QByteArray("bmp") << QSize();
    QTest::newRow("empty type") << 135 << QByteArray("") << QSize();
    QTest::newRow("empty resource") << 900 << QByteArray("png") << QSize();
    QTest::newRow("bytes that are no picture") << 901 << QByteArray("png") << QSize();
    QTest::newRow("truncated PNG") << 902 << QByteArray("png") << QSize();
    // The type only selects the resource; the bytes decide how it is decoded, so a 3 by 2 picture
    // still comes out.
    QTest::newRow("another format under PNG") << 903 << QByteArray("png") << QSize(3, 2);
}

void PngResourceTest::load()
{
    QFETCH(int, number);
    QFETCH(QByteArray, type);
    QFETCH(QSize, size);

    const QImage image = LoadPngResource(static_cast<std::uint16_t>(number), type.constData());
    // A default QSize is -1 by -1 and counts as empty, so those rows demand a null image.
    QCOMPARE(image.isNull(), size.isEmpty());
    if (!size.isEmpty()) {
        QCOMPARE(image.size(), size);
        QVERIFY(image.hasAlphaChannel());
    }
}

void PngResourceTest::iconGroup()
{
    const QIcon icon = LoadIconResource(128);
    QVERIFY(!icon.isNull());
    QList<QSize> sizes = icon.availableSizes();
    // Sorted by width so that the comparison does not depend on the order the icon lists its sizes
    // in.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE(sizes, (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
    QVERIFY(LoadIconResource(129).isNull());
}

QTEST_MAIN(PngResourceTest)
#include "PngResourceTest.moc"
