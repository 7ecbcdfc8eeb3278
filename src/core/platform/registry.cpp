#include "core/platform/registry.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

namespace registry {

namespace {

QString rootName(HKEY root)
{
    return root == HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE") : QString();
}

QString keyId(const QString &path)
{
    return path.toUpper();
}

} // namespace

Store Store::fromText(const QByteArray &text, QString *error)
{
    static const QRegularExpression section(QStringLiteral(R"re(^\[([^\]]+)\]\s*(read-only)?\s*$)re"));
    static const QRegularExpression value(QStringLiteral(R"re(^"([^"]*)"\s*=\s*(\S+)\s*(.*)$)re"));
    static const QRegularExpression quoted(QStringLiteral(R"re(^"(.*)"$)re"));
    Store store;
    Key *key = nullptr;
    int number = 0;
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(number).arg(why);
        return Store();
    };
    for (const QByteArray &raw : text.split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (const QRegularExpressionMatch m = section.match(line); m.hasMatch()) {
            key = &store.keys_[keyId(m.captured(1))];
            key->readOnly = !m.captured(2).isEmpty();
            continue;
        }
        const QRegularExpressionMatch m = value.match(line);
        if (!m.hasMatch() || !key)
            return fail(QStringLiteral("not a key or a value"));
        const QString name = m.captured(1).toUpper();
        const QString kind = m.captured(2);
        const QString data = m.captured(3).trimmed();
        if (kind == QLatin1String("sz")) {
            const QRegularExpressionMatch text = quoted.match(data);
            if (!text.hasMatch())
                return fail(QStringLiteral("a string goes in double quotes"));
            key->values.insert(name, {REG_SZ, text.captured(1).toUtf8() + '\0'});
        } else if (kind == QLatin1String("dword")) {
            bool ok = false;
            const quint32 n = data.toUInt(&ok);
            if (!ok)
                return fail(QStringLiteral("not a 32-bit number"));
            QByteArray bytes(4, '\0');
            qToLittleEndian(n, bytes.data());
            key->values.insert(name, {REG_DWORD, bytes});
        } else if (kind == QLatin1String("program")) {
            for (const QString &program : data.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QString found = QStandardPaths::findExecutable(program);
                if (!found.isEmpty()) {
                    key->values.insert(name, {REG_SZ, found.toUtf8() + '\0'});
                    break;
                }
            }
        } else {
            bool ok = false;
            const quint32 type = kind.toUInt(&ok);
            if (!ok || !data.startsWith(QLatin1String("hex:")))
                return fail(QStringLiteral("unknown kind of value"));
            const QByteArray bytes = QByteArray::fromHex(data.mid(4).remove(QLatin1Char(' ')).toLatin1());
            key->values.insert(name, {type, bytes});
        }
    }
    if (error)
        error->clear();
    return store;
}

Store Store::fromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return Store();
    }
    return fromText(file.readAll(), error);
}

long Store::RegOpenKeyEx(HKEY root, const QString &subKey, quint32, quint32 samDesired, HKEY *result)
{
    const QString root_ = rootName(root);
    if (root_.isEmpty())
        return ERROR_INVALID_HANDLE;
    const QString id = keyId(root_ + QLatin1Char('\\') + subKey);
    const auto key = keys_.constFind(id);
    if (key == keys_.constEnd())
        return ERROR_FILE_NOT_FOUND;
    if (key->readOnly && (samDesired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK)))
        return ERROR_ACCESS_DENIED;
    *result = nextHandle_++;
    open_.insert(*result, id);
    return ERROR_SUCCESS;
}

long Store::RegQueryValueEx(HKEY key, const QString &valueName, quint32 *type, char *data, quint32 *size) const
{
    const auto open = open_.constFind(key);
    if (open == open_.constEnd())
        return ERROR_INVALID_HANDLE;
    const Key &k = keys_[*open];
    const auto value = k.values.constFind(valueName.toUpper());
    if (value == k.values.constEnd())
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = value->type;
    const quint32 needed = quint32(value->data.size());
    if (data && needed > *size) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data)
        std::copy(value->data.cbegin(), value->data.cend(), data);
    *size = needed;
    return ERROR_SUCCESS;
}

long Store::RegCloseKey(HKEY key)
{
    return open_.remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

} // namespace registry
