// The dynamic layout of a dialog: as the dialog's client area grows or
// shrinks from the size it had when the layout was loaded, each control
// moves and grows by its own percentages of that change.
//
// The layout is the dialog's DIALOG_LAYOUT resource (same id as the dialog):
// 16-bit words, the version 0, then for each child control in template order
// four percentages: move x, move y, size x, size y.
#pragma once

#include <windows.h>

#include <vector>

class DynamicLayout {
public:
    // Reads the layout for the dialog's children as they are placed now.
    // False, leaving an empty layout, when the module has no such resource or
    // it is of another version.
    bool Load(HMODULE module, UINT dialogId, HWND dialog);

    // Places the controls for the given client size.
    void Adjust(int clientWidth, int clientHeight) const;

private:
    struct Item {
        HWND control;
        RECT initial;  // in the dialog's client coordinates
        int moveX, moveY, sizeX, sizeY;
    };

    SIZE m_initialClient = {};
    std::vector<Item> m_items;
};
