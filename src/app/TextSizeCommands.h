#pragma once

// The View menu's text size commands, worked out from the stored "uiTextScale" value: each moves
// one step from the value's nearest step.
struct TextSizeCommands {
    bool biggerEnabled;
    bool smallerEnabled;
    bool actualSizeEnabled;
    // What "Bigger Text" and "Smaller Text" store.
    double bigger;
    double smaller;

    static TextSizeCommands forStoredScale(double stored);
};
