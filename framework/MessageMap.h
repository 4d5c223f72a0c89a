// Message maps: per class, a static table that binds messages to member
// functions, chained to the table of the base class.
//
// A class with a table overrides GetMessageMap():
//
//   const MessageMap* CMyDlg::GetMessageMap() const
//   {
//       static const MessageMapEntry entries[] = {
//           OnMessage<WM_PAINT, &CMyDlg::OnPaint>(),
//           OnControl<IDC_SEARCH, BN_CLICKED, &CMyDlg::OnSearch>(),
//           OnNotify<IDC_LIST, LVN_ITEMCHANGED, &CMyDlg::OnListItemChanged>(),
//           OnRegisteredMessage<&WM_MY_REGISTERED, &CMyDlg::OnMyRegistered>(),
//       };
//       static const MessageMap map(CDialog::GetMessageMap(), entries);
//       return &map;
//   }
//
// Each entry holds a thunk instantiated for exactly one member function, so
// a handler whose signature does not fit its message does not compile.
#pragma once

#include <windows.h>

#include <cstddef>
#include <type_traits>

class CCmdTarget;

enum class MessageKind {
    Window,      // a fixed window message
    Registered,  // a message whose number is known only at run time
    Command,     // WM_COMMAND with a control id and notification code
    Notify,      // WM_NOTIFY with a control id and notification code
};

using MessageThunk = LRESULT (*)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    MessageKind kind;
    UINT message;             // Window
    const UINT* registered;   // Registered: where the number is stored once registered
    UINT_PTR id;              // Command, Notify
    UINT code;                // Command, Notify
    MessageThunk handler;

    bool Matches(UINT msg, WPARAM wParam, LPARAM lParam) const;
};

class MessageMap {
public:
    constexpr explicit MessageMap(const MessageMap* base) : m_base(base) {}
    template <std::size_t N>
    constexpr MessageMap(const MessageMap* base, const MessageMapEntry (&entries)[N])
        : m_base(base), m_begin(entries), m_end(entries + N)
    {
    }

    // The entry for the message in this table or, failing that, the nearest
    // base table; null when no table has one.
    const MessageMapEntry* Find(UINT message, WPARAM wParam, LPARAM lParam) const;

private:
    const MessageMap* m_base;
    const MessageMapEntry* m_begin = nullptr;
    const MessageMapEntry* m_end = nullptr;
};

namespace message_map_detail {

template <class F>
struct MemberFunction;
template <class R, class C, class... A>
struct MemberFunction<R (C::*)(A...)> {
    using Class = C;
};

template <auto Handler>
using HandlerClass = typename MemberFunction<decltype(Handler)>::Class;

template <auto Handler>
HandlerClass<Handler>& Target(CCmdTarget& target)
{
    return static_cast<HandlerClass<Handler>&>(target);
}

}  // namespace message_map_detail

// How each window message that can be mapped reaches its handler. A message
// that has no WindowMessage<> of its own below cannot be mapped with OnMessage.
template <UINT Message>
struct WindowMessage;

struct NoArgumentMessage {
    template <class T>
    static LRESULT Call(T& target, void (T::*handler)(), WPARAM, LPARAM)
    {
        (target.*handler)();
        return 0;
    }
};

template <>
struct WindowMessage<WM_PAINT> : NoArgumentMessage {};

template <>
struct WindowMessage<WM_DESTROY> : NoArgumentMessage {};

template <>
struct WindowMessage<WM_QUERYDRAGICON> {
    template <class T>
    static LRESULT Call(T& target, HCURSOR (T::*handler)(), WPARAM, LPARAM)
    {
        return reinterpret_cast<LRESULT>((target.*handler)());
    }
};

template <>
struct WindowMessage<WM_GETMINMAXINFO> {
    template <class T>
    static LRESULT Call(T& target, void (T::*handler)(MINMAXINFO*), WPARAM, LPARAM lParam)
    {
        (target.*handler)(reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    }
};

template <>
struct WindowMessage<WM_SIZE> {
    template <class T>
    static LRESULT Call(T& target, void (T::*handler)(UINT, int, int), WPARAM wParam, LPARAM lParam)
    {
        (target.*handler)(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    }
};

namespace message_map_detail {

template <UINT Message, auto Handler>
LRESULT WindowMessageThunk(CCmdTarget& target, WPARAM wParam, LPARAM lParam)
{
    return WindowMessage<Message>::Call(Target<Handler>(target), Handler, wParam, lParam);
}

template <auto Handler>
LRESULT RawMessageThunk(CCmdTarget& target, WPARAM wParam, LPARAM lParam)
{
    using T = HandlerClass<Handler>;
    static_assert(std::is_same_v<decltype(Handler), LRESULT (T::*)(WPARAM, LPARAM)>,
                  "a registered message's handler is LRESULT OnX(WPARAM, LPARAM)");
    return (Target<Handler>(target).*Handler)(wParam, lParam);
}

template <auto Handler>
LRESULT CommandThunk(CCmdTarget& target, WPARAM, LPARAM)
{
    using T = HandlerClass<Handler>;
    static_assert(std::is_same_v<decltype(Handler), void (T::*)()>, "a command's handler is void OnX()");
    (Target<Handler>(target).*Handler)();
    return 0;
}

template <auto Handler>
LRESULT NotifyThunk(CCmdTarget& target, WPARAM, LPARAM lParam)
{
    using T = HandlerClass<Handler>;
    static_assert(std::is_same_v<decltype(Handler), void (T::*)(NMHDR*, LRESULT*)>,
                  "a notification's handler is void OnX(NMHDR*, LRESULT*)");
    LRESULT result = 0;
    (Target<Handler>(target).*Handler)(reinterpret_cast<NMHDR*>(lParam), &result);
    return result;
}

}  // namespace message_map_detail

// A window message that WindowMessage<> describes, e.g. WM_PAINT.
template <UINT Message, auto Handler>
constexpr MessageMapEntry OnMessage()
{
    return {MessageKind::Window, Message, nullptr, 0, 0, &message_map_detail::WindowMessageThunk<Message, Handler>};
}

// A message registered at run time (RegisterWindowMessage); `Message` points
// to the variable that holds its number.
template <const UINT* Message, auto Handler>
constexpr MessageMapEntry OnRegisteredMessage()
{
    return {MessageKind::Registered, 0, Message, 0, 0, &message_map_detail::RawMessageThunk<Handler>};
}

// WM_COMMAND from control `Id` with notification `Code` (e.g. BN_CLICKED).
template <UINT Id, UINT Code, auto Handler>
constexpr MessageMapEntry OnControl()
{
    return {MessageKind::Command, 0, nullptr, Id, Code, &message_map_detail::CommandThunk<Handler>};
}

// A command: a button click or a menu item, notification code 0.
template <UINT Id, auto Handler>
constexpr MessageMapEntry OnCommand()
{
    return OnControl<Id, 0, Handler>();
}

// WM_NOTIFY from control `Id` with notification `Code` (e.g. NM_DBLCLK). The
// value the handler stores in its LRESULT* is the message's result.
template <UINT Id, UINT Code, auto Handler>
constexpr MessageMapEntry OnNotify()
{
    return {MessageKind::Notify, 0, nullptr, Id, Code, &message_map_detail::NotifyThunk<Handler>};
}
