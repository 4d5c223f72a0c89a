// Visual managers: the program names one as the default; its dialogs are
// drawn by the system either way, so the choice does nothing.
#pragma once

class CMFCVisualManager {
public:
    template <class Manager>
    static void SetDefaultManager() {}
};

class CMFCVisualManagerWindows : public CMFCVisualManager {};
