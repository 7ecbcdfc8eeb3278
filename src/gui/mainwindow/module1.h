#pragma once

#include "core/colour/colortable.h"

#include <QString>

// The program's shared state, owned by the application and handed to its windows.
struct Module1
{
    colour::ColorTable ColorTable;
    qint16 CurrentProperty = colour::Background;
    // The file that Save writes to; empty for an unnamed document.
    QString CurrentFile;
    // True once the tag has been put into an existing file: Save then applies it there again.
    bool AppliedMode = false;
};
