#pragma once

#include "core/platform/registry.h"

#include <QString>

class QWidget;
class Services;

// Reads one registry value as text into KeyVal: a string as it is stored (less a terminating
// zero), a 32-bit number in decimal; other types leave KeyVal as it was. False, with KeyVal
// empty, when the key or the value cannot be read. A string stored with no bytes at all has
// no last character to look at: that throws std::runtime_error.
bool GetKeyValue(registry::Store &store, registry::HKEY KeyRoot, const QString &KeyName, const QString &SubKeyRef,
                 QString &KeyVal);

// Starts the desktop's system information tool, found through the registry, or says that
// there is none.
void StartSysInfo(Services &services, QWidget *owner);
