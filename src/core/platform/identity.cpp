#include "core/platform/identity.h"

namespace identity {

QString title()
{
    return QStringLiteral("Tintwright");
}

QString versionText()
{
    return QStringLiteral("Version %1.%2.%3").arg(Major).arg(Minor).arg(Revision);
}

QString makerAddress()
{
    return QStringLiteral("https://tintwright.example.org/");
}

QString platformName()
{
#if defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#elif defined(Q_OS_FREEBSD)
    return QStringLiteral("FreeBSD");
#else
    return QStringLiteral("Unix");
#endif
}

} // namespace identity
