#pragma once

#include <QList>
#include <QString>

// Colour attribute values and what browsers make of them, worked by hand from the rules for
// legacy colour values: "none" where the value gives no colour.
struct LegacyCase
{
    const char *name;
    QString value;
    QString expected;
};

inline QList<LegacyCase> legacyColourCases()
{
    const QString zeros128(128, QLatin1Char('0'));
    return {
        {"empty", QString(), QStringLiteral("none")},
        {"transparent", QStringLiteral("transparent"), QStringLiteral("none")},
        {"transparent, mixed case and spaces", QStringLiteral(" \tTransPARENT\n"), QStringLiteral("none")},
        {"long s is no s", QStringLiteral("tran\u017Fparent"), QStringLiteral("#0000E0")},
        {"named", QStringLiteral("red"), QStringLiteral("#FF0000")},
        {"named, mixed case", QStringLiteral("LightGoldenRodYellow"), QStringLiteral("#FAFAD2")},
        {"named with spaces around", QStringLiteral("  navy\t"), QStringLiteral("#000080")},
        {"named grey spelling", QStringLiteral("DarkSlateGrey"), QStringLiteral("#2F4F4F")},
        {"kelvin sign is no k", QStringLiteral("\u212Ahaki"), QStringLiteral("#00A000")},
        {"system colour is no name", QStringLiteral("window"), QStringLiteral("#000D00")},
        {"currentcolor is no name", QStringLiteral("currentcolor"), QStringLiteral("#C0E000")},
        {"#rgb", QStringLiteral("#abc"), QStringLiteral("#AABBCC")},
        {"#rgb upper case", QStringLiteral("#F0C"), QStringLiteral("#FF00CC")},
        {"#rrggbb", QStringLiteral("#a0B1c2"), QStringLiteral("#A0B1C2")},
        {"rrggbb without #", QStringLiteral("336699"), QStringLiteral("#336699")},
        {"three digits without #", QStringLiteral("abc"), QStringLiteral("#0A0B0C")},
        {"one digit", QStringLiteral("1"), QStringLiteral("#010000")},
        {"two digits", QStringLiteral("#ab"), QStringLiteral("#0A0B00")},
        {"four digits", QStringLiteral("#abcd"), QStringLiteral("#ABCD00")},
        {"seven digits", QStringLiteral("#1234567"), QStringLiteral("#124570")},
        {"nine digits, leading zeros dropped", QStringLiteral("#000000001"), QStringLiteral("#000001")},
        {"twelve digits", QStringLiteral("#112233445566"), QStringLiteral("#113355")},
        {"thirty digits, the last eight count, leading zeros dropped",
         QStringLiteral("#ab00000012cd00000034ef00000056"), QStringLiteral("#123456")},
        {"junk", QStringLiteral("chucknorris"), QStringLiteral("#C00000")},
        {"short junk", QStringLiteral("crap"), QStringLiteral("#C0A000")},
        {"junk after #", QStringLiteral("#zz"), QStringLiteral("#000000")},
        {"spaces inside", QStringLiteral("# f f f"), QStringLiteral("#0F0F0F")},
        {"spaces only", QStringLiteral("   "), QStringLiteral("#000000")},
        {"#rgb with spaces around", QStringLiteral("  #fff  "), QStringLiteral("#FFFFFF")},
        {"beyond the basic plane", QStringLiteral("#1\U0001F6002"), QStringLiteral("#100200")},
        {"longer than 128: the rest is cut", zeros128 + QStringLiteral("ffffff"), QStringLiteral("#000000")},
        {"128 exactly", QString(125, QLatin1Char('0')) + QStringLiteral("fff"), QStringLiteral("#0000FF")},
    };
}
