#include "core/colour/colourmemory.h"

#include <QSettings>
#include <QStringList>

namespace colour {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QList<Rgb> readList(const QSettings &settings, const QString &key, int limit)
{
    QList<Rgb> colours;
    const QStringList texts = settings.value(key).toStringList();
    for (const QString &text : texts) {
        const std::optional<Rgb> colour = fromHexText(text);
        if (colour && !colours.contains(*colour) && colours.size() < limit)
            colours.append(*colour);
    }
    return colours;
}

QStringList texts(const QList<Rgb> &colours)
{
    QStringList list;
    for (const Rgb &c : colours)
        list.append(hexText(c));
    return list;
}

} // namespace

QString hexText(Rgb colour)
{
    return QStringLiteral("#%1%2%3")
        .arg(colour.red, 2, 16, QLatin1Char('0'))
        .arg(colour.green, 2, 16, QLatin1Char('0'))
        .arg(colour.blue, 2, 16, QLatin1Char('0'))
        .toUpper();
}

std::optional<Rgb> fromHexText(QStringView text)
{
    if (text.size() != 7 || text[0] != u'#')
        return std::nullopt;
    std::array<qint16, 3> channels{};
    for (int i = 0; i < 3; ++i) {
        const int hi = hexDigit(text[1 + 2 * i]), lo = hexDigit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        channels[i] = static_cast<qint16>(hi * 16 + lo);
    }
    return Rgb{channels[0], channels[1], channels[2]};
}

bool ColourMemory::noteSet(Rgb colour)
{
    if (!history_.isEmpty() && history_.front() == colour)
        return false;
    history_.removeOne(colour);
    history_.prepend(colour);
    while (history_.size() > HistorySize)
        history_.removeLast();
    return true;
}

bool ColourMemory::save(Rgb colour)
{
    if (saved_.contains(colour))
        return true;
    if (savedFull())
        return false;
    saved_.append(colour);
    return true;
}

void ColourMemory::removeSaved(int index)
{
    if (index >= 0 && index < saved_.size())
        saved_.removeAt(index);
}

int ColourMemory::saveAll(const QList<Rgb> &colours)
{
    int added = 0;
    for (const Rgb &c : colours) {
        if (saved_.contains(c))
            continue;
        if (!save(c))
            break;
        ++added;
    }
    return added;
}

void ColourMemory::load(const QSettings &settings)
{
    history_ = readList(settings, QStringLiteral("colours/history"), HistorySize);
    saved_ = readList(settings, QStringLiteral("colours/saved"), SavedSize);
}

void ColourMemory::store(QSettings &settings) const
{
    settings.setValue(QStringLiteral("colours/history"), texts(history_));
    settings.setValue(QStringLiteral("colours/saved"), texts(saved_));
}

} // namespace colour
