// Writes every page of a folder as the tests' second scanner would rewrite it, for the judge
// that compares both scanners with a browser's parser.
// usage: referencerewrite PAGES OUT TAGLINE
#include "referencescanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: referencerewrite PAGES OUT TAGLINE\n", stderr);
        return 2;
    }
    const QDir pages(args[1]);
    const QDir out(args[2]);
    const QByteArray tagLine = args[3].toUtf8();
    for (const QString &name : pages.entryList(QDir::Files, QDir::Name)) {
        QFile in(pages.filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray page = in.readAll();
        const std::optional<html::TagLocation> tag = reference::findBodyTag(page);
        QFile result(out.filePath(name));
        if (!result.open(QIODevice::WriteOnly) || result.write(tag ? reference::rewrite(page, *tag, tagLine) : page) < 0)
            return 1;
    }
    return 0;
}
