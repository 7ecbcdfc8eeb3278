#pragma once

#include "core/colour/colortable.h"

#include <QByteArray>
#include <QString>

namespace html {

// What a modern page is made of: the same as a starter page, with the colours as style rules.
struct Html5Page
{
    colour::ColorTable table;
    QString image;
    QString title;
    bool footer = false;     // the e-mail footer
    QString mail;
    int major = 0;
    int minor = 0;
};

// The page as UTF-8 with LF line ends; its <style> element holds exactly cssRules().
QByteArray html5Page(const Html5Page &page);

// Writes the page safely: a file at path keeps its old content on any failure, and its
// attributes and links on success. Gives an empty text, or what went wrong.
QString writeHtml5Page(const QString &path, const Html5Page &page);

} // namespace html
