#include "gui/dialogs/sysinfo.h"
#include "core/platform/identity.h"
#include "gui/platform/services.h"

#include <QFileInfo>
#include <QtEndian>
#include <stdexcept>

using namespace registry;

bool GetKeyValue(Store &store, HKEY KeyRoot, const QString &KeyName, const QString &SubKeyRef, QString &KeyVal)
{
    HKEY hKey = 0;
    // Opened for reading only: asking for more turns a key we may read into a missing one.
    if (store.RegOpenKeyEx(KeyRoot, KeyName, 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
        KeyVal.clear();
        return false;
    }
    QByteArray buffer(1024, '\0');
    quint32 size = 1024;
    quint32 type = 0;
    if (store.RegQueryValueEx(hKey, SubKeyRef, &type, buffer.data(), &size) != ERROR_SUCCESS) {
        KeyVal.clear();
        store.RegCloseKey(hKey);
        return false;
    }
    if (size == 0) {
        store.RegCloseKey(hKey);
        throw std::runtime_error("registry value without a last character");
    }
    const QByteArray taken = buffer.left(buffer.at(size - 1) == '\0' ? size - 1 : size);
    if (type == REG_SZ) {
        KeyVal = QString::fromUtf8(taken);
    } else if (type == REG_DWORD) {
        QByteArray number = taken.left(4);
        number.resize(4, '\0');
        KeyVal = QString::number(qFromLittleEndian<quint32>(number.constData()));
    }
    store.RegCloseKey(hKey);
    return true;
}

void StartSysInfo(Services &services, QWidget *owner)
{
    try {
        QString SysInfoPath;
        if (GetKeyValue(services.registry(), HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                        QStringLiteral("PATH"), SysInfoPath)) {
            if (services.startProgram(SysInfoPath))
                return;
        } else if (GetKeyValue(services.registry(), HKEY_LOCAL_MACHINE,
                               QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"), QStringLiteral("MSINFO"),
                               SysInfoPath)) {
            const QString program = SysInfoPath + QStringLiteral("/MSINFO32.EXE");
            if (QFileInfo(program).isFile() && services.startProgram(program))
                return;
        }
    } catch (const std::runtime_error &) {
        // Falls through to the message like every other failure.
    }
    services.messageBox(owner, QStringLiteral("System Information Is Unavailable At This Time"), identity::title(),
                        Services::Icon::None);
}
