#include "core/colour/palette.h"
#include "core/colour/colourmemory.h"
#include "core/html/css.h"

#include <QFile>
#include <algorithm>
#include <QStringList>

using namespace colour;

namespace palette {

namespace {

const QString ImageComment = QStringLiteral("# background-image: ");
// Palettes are small; a bigger file is not one.
constexpr qint64 MaxPaletteBytes = 4 * 1024 * 1024;

constexpr std::array<const char *, PropertyCount> EntryNames{"bgcolor", "text", "link", "alink", "vlink"};
constexpr std::array<const char *, PropertyCount> CssNames{"--page-background", "--page-text", "--page-link",
                                                           "--page-active-link", "--page-visited-link"};

// The image name on one line: backslash and control characters escaped.
QString escapeLine(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString unescapeLine(QStringView text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'\\') {
            out += u'\\';
            ++i;
        } else if (text[i] == u'\\' && i + 3 < text.size() && text[i + 1] == u'x') {
            bool ok = false;
            const int code = text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
            out += text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// "R G B name": the three numbers, then the rest of the line as the name.
bool parseEntry(QStringView line, Entry *entry)
{
    std::array<qint16, 3> channels{};
    qsizetype i = 0;
    for (int c = 0; c < 3; ++c) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && line[i] >= u'0' && line[i] <= u'9')
            ++i;
        if (i == start || i - start > 3)
            return false;
        const int value = line.mid(start, i - start).toInt();
        if (value > 255)
            return false;
        channels[c] = static_cast<qint16>(value);
        if (i < line.size() && line[i] != u' ' && line[i] != u'\t')
            return false;
    }
    entry->rgb = {channels[0], channels[1], channels[2]};
    entry->name = line.mid(i).trimmed().toString();
    return true;
}

} // namespace

std::optional<Palette> parseGpl(QByteArrayView bytes, QString *error, QString *image)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const QString text = QString::fromUtf8(bytes);
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (lines.isEmpty() || lines.front().trimmed() != QLatin1String("GIMP Palette")) {
        fail(error, QStringLiteral("This is not a GIMP palette: its first line is not \"GIMP Palette\"."));
        return std::nullopt;
    }
    Palette palette;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString &line = lines[n];
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(u'#')) {
            if (image && line.startsWith(ImageComment))
                *image = unescapeLine(QStringView(line).mid(ImageComment.size()));
            continue;
        }
        if (trimmed.startsWith(QLatin1String("Name:"))) {
            palette.name = trimmed.mid(5).trimmed();
            continue;
        }
        if (trimmed.startsWith(QLatin1String("Columns:")))
            continue;
        Entry entry;
        if (!parseEntry(line, &entry)) {
            fail(error, QStringLiteral("Line %1 of the palette is not a colour (three numbers 0 to 255 and a name): %2")
                            .arg(n + 1)
                            .arg(trimmed.left(60)));
            return std::nullopt;
        }
        palette.entries.append(entry);
    }
    return palette;
}

QByteArray writeGpl(const Palette &palette)
{
    QString out = QStringLiteral("GIMP Palette\nName: %1\n").arg(escapeLine(palette.name));
    out += QStringLiteral("#\n");
    for (const Entry &e : palette.entries)
        out += QStringLiteral("%1 %2 %3\t%4\n")
                   .arg(e.rgb.red, 3)
                   .arg(e.rgb.green, 3)
                   .arg(e.rgb.blue, 3)
                   .arg(escapeLine(e.name));
    return out.toUtf8();
}

QString entryName(int property)
{
    return QLatin1String(EntryNames[property]);
}

QByteArray schemeToGpl(const Scheme &scheme, const QString &name)
{
    QString out = QStringLiteral("GIMP Palette\nName: %1\nColumns: 5\n").arg(escapeLine(name));
    out += QStringLiteral("# A page's BODY colours: background, text, link, active link, visited link.\n");
    if (!scheme.image.isEmpty())
        out += ImageComment + escapeLine(scheme.image) + u'\n';
    for (int p = 0; p < PropertyCount; ++p)
        out += QStringLiteral("%1 %2 %3\t%4\n")
                   .arg(scheme.table.at(p, Red), 3)
                   .arg(scheme.table.at(p, Green), 3)
                   .arg(scheme.table.at(p, Blue), 3)
                   .arg(entryName(p));
    return out.toUtf8();
}

std::optional<Scheme> schemeFromGpl(QByteArrayView bytes, QString *error)
{
    Scheme scheme;
    const std::optional<Palette> palette = parseGpl(bytes, error, &scheme.image);
    if (!palette)
        return std::nullopt;
    std::array<std::optional<Rgb>, PropertyCount> found;
    for (const Entry &e : palette->entries)
        for (int p = 0; p < PropertyCount; ++p)
            if (!found[p] && e.name.compare(entryName(p), Qt::CaseInsensitive) == 0)
                found[p] = e.rgb;
    const bool named = std::all_of(found.begin(), found.end(), [](const auto &f) { return f.has_value(); });
    if (!named) {
        if (palette->entries.size() != PropertyCount) {
            fail(error, QStringLiteral("The palette is not a page's colours: it has no entries named bgcolor, text, "
                                       "link, alink and vlink, nor exactly five colours. Import it into the saved "
                                       "colours instead."));
            return std::nullopt;
        }
        for (int p = 0; p < PropertyCount; ++p)
            found[p] = palette->entries[p].rgb;
    }
    for (int p = 0; p < PropertyCount; ++p) {
        scheme.table.at(p, Red) = found[p]->red;
        scheme.table.at(p, Green) = found[p]->green;
        scheme.table.at(p, Blue) = found[p]->blue;
    }
    return scheme;
}

QString cssCustomProperties(const Scheme &scheme)
{
    QString out = QStringLiteral(":root {\n");
    for (int p = 0; p < PropertyCount; ++p) {
        const Rgb c{scheme.table.at(p, Red), scheme.table.at(p, Green), scheme.table.at(p, Blue)};
        out += QStringLiteral("  %1: %2;\n").arg(QLatin1String(CssNames[p]), hexText(c));
    }
    if (!scheme.image.isEmpty())
        out += QStringLiteral("  --page-background-image: url(%1);\n").arg(html::cssString(scheme.image));
    out += QStringLiteral("}\n");
    return out;
}

std::optional<QByteArray> readSmallFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    if (file.size() > MaxPaletteBytes) {
        fail(error, QStringLiteral("%1 is too big to be a palette.").arg(path));
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(error, QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return bytes;
}

} // namespace palette
