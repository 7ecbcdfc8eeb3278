#include "core/html/headerpage.h"
#include "core/html/basehref.h"
#include "core/platform/safewrite.h"

namespace html {

QStringList headerPageLines(const HeaderPage &page)
{
    const QChar q = QLatin1Char('"');
    QStringList lines{
        QStringLiteral("<HTML>"),
        QStringLiteral("<HEAD>"),
        QStringLiteral("<META http-equiv=") + q + QStringLiteral("Content-Type") + q + QStringLiteral("; content=") + q
            + QStringLiteral("text/html; charset=iso-8859-1") + q + QStringLiteral(">"),
        QStringLiteral("<meta name=") + q + QStringLiteral("GENERATOR") + q + QStringLiteral(" content=") + q
            + QStringLiteral("Tintwright %1.%2").arg(page.major).arg(page.minor) + q + QStringLiteral(">"),
        QStringLiteral("<TITLE>") + page.title + QStringLiteral("</TITLE>"),
        QStringLiteral("</HEAD>"),
        page.bodyTag,
    };
    if (!page.baseFolder.isEmpty())
        lines.insert(2, baseTag(page.baseFolder));
    if (page.preview) {
        lines << QStringLiteral("<CENTER><H1>Tintwright Preview</H1></CENTER>")
              << QStringLiteral("This is how text will appear on your site.<P>")
              << QStringLiteral("<A HREF=") + q + page.sampleLink + q + QStringLiteral(">This is how a link will appear.</a>")
              << QString()
              << QStringLiteral("<P>")
              << QString()
              << QStringLiteral("To see how visited link would appear, click on the link above and then click on BACK on "
                                "your browser to make the link visited.")
              << QStringLiteral("<p>")
              << QStringLiteral("To see how active link would appear, click and hold the left mouse button on the link "
                                "above to make the link active.");
    } else {
        lines << QString() << QStringLiteral("<!-- Put your code here -->");
    }
    lines << QString();
    if (page.footer) {
        lines << QString()
              << QStringLiteral("<P>")
              << QStringLiteral("<HR WIDTH=75% SIZE=3>")
              << QStringLiteral("<CENTER>")
              << QStringLiteral("<A HREF=") + q + QStringLiteral("MAILTO:") + page.mail + q + QStringLiteral(">") + page.mail
                     + QStringLiteral("</A>")
              << QStringLiteral("</CENTER>");
    }
    lines << QStringLiteral("</BODY>") << QStringLiteral("</HTML>");
    return lines;
}

QByteArray latin1WithReferences(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t code : text.toUcs4()) {
        if (code < 0x100)
            bytes += static_cast<char>(code);
        else
            bytes += "&#" + QByteArray::number(static_cast<uint>(code)) + ';';
    }
    return bytes;
}

QString writeHeaderPage(const QString &path, const HeaderPage &page)
{
    // A new file beside the old one takes its place in one rename, so that a failure (a full
    // disk) leaves the old file as it was.
    QByteArray bytes;
    for (const QString &line : headerPageLines(page))
        bytes += latin1WithReferences(line) + "\r\n";
    return safewrite::writeFile(path, bytes);
}

} // namespace html
