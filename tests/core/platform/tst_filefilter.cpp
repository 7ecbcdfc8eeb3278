#include "core/platform/filefilter.h"

#include <QRegularExpression>
#include <QTest>

namespace {

const QString CommandFilter = QStringLiteral(
    "Text File (*.txt) |*.txt | HTML Document (*.html;*.htm) |*.htm;*.html| All Files (*.*) | *.*");

// Whether the dialog shows a file of this name under the filter's entry: the patterns in the
// entry's closing parentheses, matched as the file dialog does (wildcards, any case).
bool shows(const QString &qtFilter, int entry, const QString &name)
{
    static const QRegularExpression patternsAtEnd(QStringLiteral("\\(([^()]*)\\)$"));
    const QRegularExpressionMatch m = patternsAtEnd.match(qtFilter.split(QStringLiteral(";;")).value(entry));
    if (!m.hasMatch())
        return false;
    for (const QString &pattern : m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

} // namespace

class TestFileFilter : public QObject
{
    Q_OBJECT
private slots:
    void translation();
    void matches_data();
    void matches();
};

void TestFileFilter::translation()
{
    QCOMPARE(qtFileFilter(CommandFilter),
             QStringLiteral("Text File (*.txt);;HTML Document (*.htm *.html);;All Files (*)"));
}

void TestFileFilter::matches_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");
    QTest::newRow("all: no dot") << 2 << "index" << true;
    QTest::newRow("all: dotted") << 2 << "page.html" << true;
    QTest::newRow("all: leading dot") << 2 << ".profile" << true;
    QTest::newRow("all: trailing dot") << 2 << "notes." << true;
    QTest::newRow("text: txt") << 0 << "a.TXT" << true;
    QTest::newRow("text: no dot") << 0 << "index" << false;
    QTest::newRow("html: htm") << 1 << "a.htm" << true;
    QTest::newRow("html: txt") << 1 << "a.txt" << false;
}

void TestFileFilter::matches()
{
    QFETCH(int, entry);
    QFETCH(QString, name);
    QFETCH(bool, shown);
    QCOMPARE(shows(qtFileFilter(CommandFilter), entry, name), shown);
}

QTEST_APPLESS_MAIN(TestFileFilter)
#include "tst_filefilter.moc"
