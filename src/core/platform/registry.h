#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

// A read-only registry with the calls and status codes of the Windows one, backed by a text
// file of ours. One key a section; values typed 1 (string), 4 (32-bit number) or any other:
//
//   # comment
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Some Key]
//   "Name" = sz "text"            a string, stored with its terminating zero
//   "Count" = dword 1234          a 32-bit number
//   "Raw" = 1 hex:41 42           any type, the bytes as they are
//   "Tool" = program a b c        a string naming the first of the programs found on PATH;
//                                 no value at all when none is
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Locked] read-only
//                                 a key that refuses to open for anything beyond reading
namespace registry {

using HKEY = quintptr;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_MORE_DATA = 234;

inline constexpr quint32 REG_SZ = 1;
inline constexpr quint32 REG_DWORD = 4;

inline constexpr quint32 KEY_QUERY_VALUE = 0x0001;
inline constexpr quint32 KEY_SET_VALUE = 0x0002;
inline constexpr quint32 KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr quint32 KEY_CREATE_LINK = 0x0020;
inline constexpr quint32 KEY_READ = 0x20019;

class Store
{
public:
    // Reads a store; error set (and the store empty) when the text cannot be read or parsed.
    static Store fromText(const QByteArray &text, QString *error = nullptr);
    static Store fromFile(const QString &path, QString *error = nullptr);

    long RegOpenKeyEx(HKEY root, const QString &subKey, quint32 options, quint32 samDesired, HKEY *result);
    // data and size as the Windows call: size in, the buffer's size; out, the value's size.
    long RegQueryValueEx(HKEY key, const QString &valueName, quint32 *type, char *data, quint32 *size) const;
    long RegCloseKey(HKEY key);

private:
    struct Value
    {
        quint32 type;
        QByteArray data;
    };
    struct Key
    {
        bool readOnly = false;
        QMap<QString, Value> values; // names without regard to case, as the original
    };

    QHash<QString, Key> keys_; // "HKEY_LOCAL_MACHINE\PATH", upper case
    QHash<HKEY, QString> open_;
    HKEY nextHandle_ = 0x1000;
};

} // namespace registry
