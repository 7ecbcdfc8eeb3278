#include "browser.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

QString toolPath(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

QStringList headlessChromiumArguments(const QString &profileFolder)
{
    return {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
            QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"), QStringLiteral("--hide-scrollbars"),
            QStringLiteral("--user-data-dir=") + profileFolder};
}

QByteArray chromiumDumpDom(const QString &chromium, const QString &pagePath, const QString &profileFolder,
                           QString *error, const QStringList &moreArguments)
{
    QProcess browser;
    browser.start(chromium, headlessChromiumArguments(profileFolder)
                                << moreArguments << QStringLiteral("--dump-dom") << QUrl::fromLocalFile(pagePath).toString());
    if (!browser.waitForFinished(90000)) {
        browser.kill();
        browser.waitForFinished();
        *error = QStringLiteral("chromium did not finish");
        return {};
    }
    const QByteArray dom = browser.readAllStandardOutput();
    if (dom.isEmpty())
        *error = QString::fromLocal8Bit(browser.readAllStandardError());
    return dom;
}

QString resultText(const QByteArray &dom)
{
    const QByteArray open = "<pre id=\"result\">";
    const qsizetype start = dom.indexOf(open);
    const qsizetype end = dom.indexOf("</pre>", start);
    if (start < 0 || end < 0)
        return QString();
    QString text = QString::fromUtf8(dom.sliced(start + open.size(), end - start - open.size()));
    return text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}
