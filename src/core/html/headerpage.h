#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace html {

// What a starter page is made of, as read from the main window when it is written.
struct HeaderPage
{
    QString bodyTag;
    QString title;
    bool preview = false;    // sample text and link instead of the placeholder comment
    bool footer = false;     // the e-mail footer
    QString mail;
    QString sampleLink;      // target of the preview's sample link
    QString baseFolder;      // where relative names resolve; a BASE line when not empty
    int major = 0;
    int minor = 0;
};

// The page's lines, without line ends.
QStringList headerPageLines(const HeaderPage &page);

// The page declares iso-8859-1: Latin-1 bytes, and a numeric character reference for any
// character beyond it.
QByteArray latin1WithReferences(QStringView text);

// Writes the page to path, each line ended by CR LF, replacing a file there safely (the old file
// stays whole on failure and keeps its attributes). Gives an empty text, or what went wrong.
QString writeHeaderPage(const QString &path, const HeaderPage &page);

} // namespace html
