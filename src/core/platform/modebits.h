#pragma once

#include <QFileDevice>

// The permission bits a file carries. The "user" flags of QFileDevice tell what this process may
// do with a file, not what the file allows, and must not be copied onto another file.
inline constexpr QFileDevice::Permissions ModeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
