// SPDX-License-Identifier: GPL-3.0-or-later

// Reading and writing the numbers of the input dialog's entry boxes.
#include "protocol/NumberParse.h"

#include <QTest>

#include <clocale>
#include <cmath>
#include <string>

namespace {
// Switches LC_NUMERIC for the length of one row and puts it back after.
class NumericLocale
{
public:
    explicit NumericLocale(const QByteArray &name)
        : m_saved(std::setlocale(LC_NUMERIC, nullptr))
    {
        if (name.isEmpty())
            return;
        for (const char *suffix : {".UTF-8", ".utf8", ""}) {
            if (std::setlocale(LC_NUMERIC, (name + suffix).constData())) {
                m_switched = true;
                return;
            }
        }
        m_failed = true;
    }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, m_saved.c_str()); }
    NumericLocale(const NumericLocale &) = delete;
    NumericLocale &operator=(const NumericLocale &) = delete;

    bool failed() const { return m_failed; }
    // The locale really writes a decimal comma, so the row proves something.
    bool usesComma() const { return m_switched && std::localeconv()->decimal_point[0] == ','; }

private:
    std::string m_saved;
    bool m_switched = false;
    bool m_failed = false;
};

const QByteArray kGerman = "de_DE";
} // namespace

class NumberParseTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readNumber_data();
    void readNumber();
    void formatNumber_data();
    void formatNumber();
};

void NumberParseTest::readNumber_data()
{
    QTest::addColumn<QByteArray>("numericLocale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<double>("value");

    const auto row = [](const char *name, const QString &text, double value, const QByteArray &locale = {}) {
        QTest::newRow(name) << locale << text << true << value;
    };
    const auto none = [](const char *name, const QString &text) {
        QTest::newRow(name) << QByteArray() << text << false << 0.0;
    };

    // What scanf's "%lf" reads, when the whole text is that number.
    row("leading blanks", "   7", 7);
    row("trailing blanks", "7   ", 7);
    row("blanks on both sides", " 20 ", 20);
    row("tab", "\t3", 3);
    row("all C white space", "\n\r\v\f 3 \t\n\r\v\f", 3);
    // Every Unicode blank is a blank: an input method's full-width space,
    // a no-break space pasted from a document, the thin spaces.
    row("ideographic space behind", QString::fromUtf8("20\u3000"), 20);
    row("ideographic space first", QString::fromUtf8("\u30002"), 2);
    row("no-break spaces", QString::fromUtf8("\u00a0-1.5\u00a0"), -1.5);
    row("every other Unicode blank",
        QString::fromUtf8("\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"
                          "7\u2028\u2029\u202f\u205f\u0085"),
        7);
    none("ideographic space inside", QString::fromUtf8("1\u3000000"));
    // Not blanks: a zero-width space and a byte-order mark are formats.
    none("zero-width space behind", QString::fromUtf8("12\u200b"));
    none("byte-order mark first", QChar(0xfeff) + QStringLiteral("12"));
    row("plus sign", "+5", 5);
    row("negative fraction", "-100.5", -100.5);
    row("no integer part", ".5", 0.5);
    row("no fraction digits", "5.", 5);
    row("exponent", "1e3", 1000);
    row("upper-case exponent", "2.5E-1", 0.25);
    row("negative zero", "-0", -0.0);
    row("leading zeros", "0012", 12);
    row("range bound", "1000", 1000);
    row("just above range bound", "1000.5", 1000.5);
    // "%lf" reads hexadecimal floating constants too.
    row("hex float", "0x1p3", 8);
    row("hex integer", "0x10", 16);
    // Too small for a double: finite, so it stands.
    row("underflow", "1e-999", 0);
    row("denormal", "4.9e-324", 4.9e-324);

    // Anything but blanks behind the number: a typo must never go out as
    // the number in front of it.
    none("trailing letters", "12abc");
    none("letter O for a zero", "1O1.3");
    none("decimal comma", "12,5");
    none("blank inside the number", "1 000");
    none("the field's 0 before a typed entry", "0 20");
    none("exponent then letters", "2e3x");
    none("bare exponent", "1e");
    none("exponent sign only", "1e+");
    none("fraction, exponent sign only", "1.5e-");
    none("hex prefix only", "0x");
    none("degree sign behind", QString::fromUtf8("12°"));
    none("NUL behind", QString::fromUtf8("12\0x", 4));
    none("empty", "");
    none("blanks only", "   ");
    none("letters", "abc");
    none("sign only", "-");
    none("point only", ".");
    none("sign point exponent", "-.e3");
    none("comma first", ",5");
    none("full-width digits", QString::fromUtf8("１２"));
    none("minus sign character", QString::fromUtf8("\u22125"));
    // Not finite: "%lf" takes these, but they would slip through every
    // range check and break the integer conversion behind it.
    none("nan", "nan");
    none("upper-case nan", "NAN");
    none("negative nan", "-nan");
    none("nan with payload", "nan(12)");
    none("inf", "inf");
    none("negative inf", "-inf");
    none("infinity", "infinity");
    none("overflow", "1e999");
    none("negative overflow", "-1e999");
    // The largest double reads; written with 15 digits it rounds up past
    // itself and no longer does (so the dialog must never write back a
    // value that large: it writes only the values its procedure gave it).
    row("largest double", "1.7976931348623157e308", 1.7976931348623157e308);
    none("largest double at 15 digits", "1.79769313486232e+308");
    none("negative largest double at 15 digits", "-1.79769313486232e+308");

    // The tool runs in the user's locale; a decimal comma there changes nothing.
    row("German locale: point", "12.5", 12.5, kGerman);
    QTest::newRow("German locale: comma") << kGerman << QStringLiteral("12,5") << false << 0.0;
    // The decimal point is the instrument's: a comma is refused in any locale.
    QTest::newRow("German locale: 101,3") << kGerman << QStringLiteral("101,3") << false << 0.0;
    row("German locale: exponent", "-2.5e2", -250, kGerman);
}

void NumberParseTest::readNumber()
{
    QFETCH(QByteArray, numericLocale);
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(double, value);

    const NumericLocale locale(numericLocale);
    if (locale.failed())
        QSKIP("locale not installed");
    if (!numericLocale.isEmpty())
        QVERIFY(locale.usesComma());

    const std::optional<double> number = ReadNumber(text);
    QCOMPARE(number.has_value(), readable);
    if (!readable)
        return;
    // Exact, sign of zero included.
    QVERIFY2(*number == value && std::signbit(*number) == std::signbit(value),
             qPrintable(QStringLiteral("read %1, want %2").arg(*number, 0, 'g', 17).arg(value, 0, 'g', 17)));
}

void NumberParseTest::formatNumber_data()
{
    QTest::addColumn<QByteArray>("numericLocale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    const auto row = [](const char *name, double value, const char *text, const QByteArray &locale = {}) {
        QTest::newRow(name) << locale << value << QString::fromLatin1(text);
    };
    row("zero", 0, "0");
    row("negative zero", -0.0, "-0");
    row("fraction", 12.5, "12.5");
    row("thousand", 1000, "1000");
    row("negative bound", -100, "-100");
    row("large", 1e20, "1e+20");
    row("15 digits", 999999999999999.0, "999999999999999");
    row("16 digits", 1234567890123456.0, "1.23456789012346e+15");
    row("rounded fraction", 123456789.123456789, "123456789.123457");
    row("third", 1.0 / 3, "0.333333333333333");
    row("tenth", 0.1, "0.1");
    row("small, fixed", 0.0001, "0.0001");
    row("small, exponent", 1e-5, "1e-05");
    row("denormal", 2.5e-310, "2.50000000000002e-310");
    row("largest double", 1.7976931348623157e308, "1.79769313486232e+308");
    row("German locale", 12.5, "12.5", kGerman);
}

void NumberParseTest::formatNumber()
{
    QFETCH(QByteArray, numericLocale);
    QFETCH(double, value);
    QFETCH(QString, text);

    const NumericLocale locale(numericLocale);
    if (locale.failed())
        QSKIP("locale not installed");
    if (!numericLocale.isEmpty())
        QVERIFY(locale.usesComma());

    QCOMPARE(FormatNumber(value), text);
}

QTEST_GUILESS_MAIN(NumberParseTest)
#include "NumberParseTest.moc"
