#include "core/html/basehref.h"
#include "core/html/headerpage.h"
#include "files.h"

#include <QTemporaryDir>
#include <QTest>

class TestBaseHref : public QObject
{
    Q_OBJECT
private slots:
    void baseTag_data();
    void baseTag();
    void insertedFirstInHead_data();
    void insertedFirstInHead();
    void headerPageCarriesItAfterHead();
    void fileRewritten();
};

void TestBaseHref::baseTag_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("tag");
    QTest::newRow("plain") << "/home/ann/site" << R"(<BASE HREF="file:///home/ann/site/">)";
    QTest::newRow("trailing slash kept single") << "/home/ann/site/" << R"(<BASE HREF="file:///home/ann/site/">)";
    QTest::newRow("blank") << "/home/ann/my site" << R"(<BASE HREF="file:///home/ann/my%20site/">)";
    QTest::newRow("quote and angle brackets cannot end the tag")
        << "/tmp/a\"b<c>" << R"(<BASE HREF="file:///tmp/a%22b%3Cc%3E/">)";
    QTest::newRow("hash and percent") << "/tmp/#1 100%" << R"(<BASE HREF="file:///tmp/%231%20100%25/">)";
    QTest::newRow("beyond ASCII") << QStringLiteral("/tmp/caf\u00e9") << R"(<BASE HREF="file:///tmp/caf%C3%A9/">)";
}

void TestBaseHref::baseTag()
{
    QFETCH(QString, folder);
    QFETCH(QString, tag);
    QCOMPARE(html::baseTag(folder), tag);
}

void TestBaseHref::insertedFirstInHead_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray b = "<BASE HREF=\"file:///s/\">";
    QTest::newRow("after HEAD, CR LF") << QByteArray("<HTML>\r\n<HEAD>\r\n<TITLE>t</TITLE>\r\n")
                                       << "<HTML>\r\n<HEAD>\r\n" + b + "\r\n<TITLE>t</TITLE>\r\n";
    QTest::newRow("lower case, LF") << QByteArray("<html>\n<head><title>t</title>\n")
                                    << "<html>\n<head>\n" + b + "<title>t</title>\n";
    QTest::newRow("lone CR") << QByteArray("<head>\r<title>") << "<head>\r" + b + "\r<title>";
    QTest::newRow("attributes, '>' in quotes") << QByteArray("<head profile=\"a>b\">\n")
                                               << "<head profile=\"a>b\">\n" + b + "\n";
    QTest::newRow("HEAD in a comment skipped") << QByteArray("<!-- <head> -->\n<html>\n<head>\n")
                                               << "<!-- <head> -->\n<html>\n<head>\n" + b + "\n";
    QTest::newRow("HEADER is not HEAD") << QByteArray("<html><header>x</header>")
                                        << "<html>\r\n" + b + "<header>x</header>";
    QTest::newRow("no HEAD: after HTML") << QByteArray("<!DOCTYPE html>\n<html lang=en>\n<body>\n")
                                         << "<!DOCTYPE html>\n<html lang=en>\n" + b + "\n<body>\n";
    QTest::newRow("no HTML: after the document type") << QByteArray("<!doctype html>\n<p>x")
                                                      << "<!doctype html>\n" + b + "\n<p>x";
    QTest::newRow("nothing: first") << QByteArray("<p>a</p>\n<body>\n") << b + "\n<p>a</p>\n<body>\n";
    QTest::newRow("HEAD after BODY is not the head") << QByteArray("<body>\n<head>\n") << b + "\n<body>\n<head>\n";
    QTest::newRow("empty page") << QByteArray() << b + "\r\n";
    QTest::newRow("own BASE kept") << QByteArray("<head>\n<base href=\"http://x/\">\n")
                                   << QByteArray("<head>\n<base href=\"http://x/\">\n");
}

void TestBaseHref::insertedFirstInHead()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, expected);
    QCOMPARE(html::withBaseTag(page, "<BASE HREF=\"file:///s/\">"), expected);
}

void TestBaseHref::headerPageCarriesItAfterHead()
{
    html::HeaderPage page;
    page.preview = true;
    const QStringList without = html::headerPageLines(page);
    page.baseFolder = QStringLiteral("/home/ann/site");
    const QStringList with = html::headerPageLines(page);
    QCOMPARE(with.size(), without.size() + 1);
    QCOMPARE(with.mid(0, 2), QStringList({QStringLiteral("<HTML>"), QStringLiteral("<HEAD>")}));
    QCOMPARE(with.at(2), QStringLiteral("<BASE HREF=\"file:///home/ann/site/\">"));
    QCOMPARE(with.mid(3), without.mid(2));
}

void TestBaseHref::fileRewritten()
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("p.html"));
    QVERIFY(writeFile(page, "<HTML><HEAD>\r\n</HEAD>\r\n"));
    QCOMPARE(html::insertBaseTag(page, QStringLiteral("/w")), QString());
    QCOMPARE(readFile(page), QByteArray("<HTML><HEAD>\r\n<BASE HREF=\"file:///w/\">\r\n</HEAD>\r\n"));
    QVERIFY(!html::insertBaseTag(dir.filePath(QStringLiteral("missing.html")), QStringLiteral("/w")).isEmpty());
}

QTEST_GUILESS_MAIN(TestBaseHref)
#include "tst_basehref.moc"
