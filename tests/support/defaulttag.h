#pragma once

#include <QByteArray>
#include <QString>

// The tag for the default colours and no image, exactly: 87 characters.
inline constexpr char DefaultTagText[] =
    R"(<BODY BGCOLOR="#FFFFFF" TEXT="#000000" LINK="#FF00FF" ALINK="#FF0000" VLINK="#0000FF" >)";
