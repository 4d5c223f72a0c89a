// The main window's pixel sizes at the system DPI, read inside the program's
// own process, where icon handles can be read (another process cannot under
// wine): the program's application and main dialog run on the main thread as
// in the program, and a second thread reads the window once it shows, prints
// what it read and closes it. The end-to-end tests run this executable at
// several DPIs; ctest runs it at the prefix's, 96.
#include "app/DpiScaling.h"
#include "app/win/ScreenLayout.h"
#include "app/win/SondarApp.h"
#include "res/Version.h"
#include "res/resource.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ostream>
#include <thread>

namespace {

struct Size {
    int width = 0;
    int height = 0;
};

bool operator==(const Size& a, const Size& b) { return a.width == b.width && a.height == b.height; }

std::ostream& operator<<(std::ostream& out, const Size& size) { return out << size.width << "x" << size.height; }

Size IconSize(HICON icon)
{
    ICONINFO info = {};
    if (!icon || !::GetIconInfo(icon, &info))
        return {};
    BITMAP bitmap = {};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    return {bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
}

struct WindowSizes {
    Size bigIcon, smallIcon;
    Size buttonIcons[3];
    int columns[5] = {};
};

// Waits for the main window, reads it and closes it.
class MainWindowReader {
public:
    MainWindowReader() : m_thread([this] { Read(); }) {}
    ~MainWindowReader() { Join(); }
    MainWindowReader(const MainWindowReader&) = delete;
    MainWindowReader& operator=(const MainWindowReader&) = delete;

    // Once the reader has closed the window or given up.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    bool found = false;
    WindowSizes sizes;

private:
    void Read()
    {
        HWND window = nullptr;
        for (int tries = 0; tries < 1000 && !window; ++tries) {
            ::Sleep(20);
            window = ::FindWindowW(L"#32770", L"Sondar (version " SONDAR_VERSION_TEXT ")");
            if (window && !::IsWindowVisible(window))
                window = nullptr;
        }
        if (!window)
            return;
        found = true;
        sizes.bigIcon = IconSize(reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, ICON_BIG, 0)));
        sizes.smallIcon = IconSize(reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, ICON_SMALL, 0)));
        const int buttons[] = {IDC_SEARCH, IDC_OPEN_IN_BROWSER, IDC_NETWORK_SETTINGS};
        for (int i = 0; i < 3; ++i)
            sizes.buttonIcons[i] = IconSize(reinterpret_cast<HICON>(
                ::SendDlgItemMessageW(window, buttons[i], BM_GETIMAGE, IMAGE_ICON, 0)));
        for (int i = 0; i < 5; ++i)
            sizes.columns[i] = static_cast<int>(::SendDlgItemMessageW(window, IDC_DEVICE_LIST, LVM_GETCOLUMNWIDTH, i, 0));
        ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }

    std::thread m_thread;
};

}  // namespace

TEST(MainWindowTest, IconsAndColumnsHaveTheSizesOfTheSystemDpi)
{
    MainWindowReader reader;
    EXPECT_EQ(theApp.InitInstance(), FALSE);
    reader.Join();
    ASSERT_TRUE(reader.found) << "no main window";
    const WindowSizes& sizes = reader.sizes;
    const int dpi = SystemDpi();
    std::printf("dpi %d: big icon %dx%d, small icon %dx%d, button icons %d %d %d, columns %d %d %d %d %d\n", dpi,
                sizes.bigIcon.width, sizes.bigIcon.height, sizes.smallIcon.width, sizes.smallIcon.height,
                sizes.buttonIcons[0].width, sizes.buttonIcons[1].width, sizes.buttonIcons[2].width, sizes.columns[0],
                sizes.columns[1], sizes.columns[2], sizes.columns[3], sizes.columns[4]);

    EXPECT_EQ(sizes.bigIcon, (Size{::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON)}));
    EXPECT_EQ(sizes.smallIcon, (Size{::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON)}));
    const int icon = ScaleForDpi(16, dpi);
    for (const Size& button : sizes.buttonIcons)
        EXPECT_EQ(button, (Size{icon, icon}));
    const int widths[] = {100, 110, 80, 50, 200};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sizes.columns[i], ScaleForDpi(widths[i], dpi)) << "column " << i;
}
