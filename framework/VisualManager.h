// Visual managers: the program names one as the default; the dialogs are
// drawn by the system either way, so the choice has no effect.
#pragma once

#include <type_traits>

class CMFCVisualManager {
public:
    template <class Manager>
    static void SetDefaultManager()
    {
        static_assert(std::is_base_of_v<CMFCVisualManager, Manager>, "a visual manager derives from CMFCVisualManager");
    }
};

class CMFCVisualManagerWindows : public CMFCVisualManager {};
