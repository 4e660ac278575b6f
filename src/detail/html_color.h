#pragma once

#include <QString>

#include <cstdint>

// A console colour (blue, green, red from high to low byte) as the six hex
// digits of an HTML colour, red first, without "#". Throws ComponentError 5
// for a colour above 0xFFFFFF, such as a reference to a system colour.
QString HtmlColor(std::uint32_t color);
