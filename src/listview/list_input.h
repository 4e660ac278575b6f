#pragma once

#include <Qt>

// The key codes, mouse buttons and shift states the lists' handlers
// (OnListKey, ShowGridContextMenu) take: the console's own numbering, which
// differs from Qt's (F6 is 117, not Qt::Key_F6).
namespace ListInput
{
// Key codes.
constexpr int KeyF6 = 117;

// Mouse buttons.
constexpr int LeftButton = 1;
constexpr int RightButton = 2;
constexpr int MiddleButton = 4;

// Shift states: a sum of these, 0 for none.
constexpr int Shift = 1;
constexpr int Ctrl = 2;
constexpr int Alt = 4;

// The shift state of Qt's modifiers (Meta and the keypad flag left out).
inline int shiftState(Qt::KeyboardModifiers mods)
{
    return (mods.testFlag(Qt::ShiftModifier) ? Shift : 0) |
           (mods.testFlag(Qt::ControlModifier) ? Ctrl : 0) |
           (mods.testFlag(Qt::AltModifier) ? Alt : 0);
}

// The key code of a Qt key: F6 is translated; any other key keeps Qt's
// number, which no handler acts on.
inline int keyCode(int qtKey)
{
    return qtKey == Qt::Key_F6 ? KeyF6 : qtKey;
}

// The button number of a Qt button; any button but the left and the right
// counts as the middle one.
inline int buttonCode(Qt::MouseButton button)
{
    return button == Qt::RightButton  ? RightButton
           : button == Qt::LeftButton ? LeftButton
                                      : MiddleButton;
}
} // namespace ListInput
