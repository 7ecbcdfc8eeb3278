#pragma once

#include <QtGlobal>
#include <array>

namespace colour {

// What a colour of the BODY tag is for; the values index the colour table.
enum Property : qint16 { Background = 0, Text = 1, Link = 2, ALink = 3, VLink = 4 };
inline constexpr int PropertyCount = 5;

enum Channel : int { Red = 0, Green = 1, Blue = 2 };
inline constexpr int ChannelCount = 3;

// Five colours of three channels, 0..255 each; (property p, channel c) is entry c * 5 + p.
struct ColorTable
{
    std::array<qint16, PropertyCount * ChannelCount> entries{};

    qint16 &at(int property, int channel) { return entries[channel * PropertyCount + property]; }
    qint16 at(int property, int channel) const { return entries[channel * PropertyCount + property]; }

    // Red in the low byte, as the swatches take it.
    int colorNumber(int property) const
    {
        return at(property, Red) + 256 * at(property, Green) + 65536 * at(property, Blue);
    }

    friend bool operator==(const ColorTable &, const ColorTable &) = default;
};

struct Rgb
{
    qint16 red, green, blue;
    bool operator==(const Rgb &) const = default;
};

inline constexpr std::array<Rgb, PropertyCount> Defaults{{
    {255, 255, 255}, // background
    {0, 0, 0},       // text
    {255, 0, 255},   // link
    {255, 0, 0},     // active link
    {0, 0, 255},     // visited link
}};

// The table holding every property's default colour.
constexpr ColorTable defaultTable()
{
    ColorTable table;
    for (int p = 0; p < PropertyCount; ++p) {
        table.entries[Red * PropertyCount + p] = Defaults[p].red;
        table.entries[Green * PropertyCount + p] = Defaults[p].green;
        table.entries[Blue * PropertyCount + p] = Defaults[p].blue;
    }
    return table;
}

} // namespace colour
