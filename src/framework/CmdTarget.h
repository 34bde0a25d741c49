#pragma once
// Command targets and per-class message tables.
//
// A class that handles messages declares
//     static const MessageMap messageMap;
//     const MessageMap* GetMessageMap() const override;
//     static const MessageMapEntry messageEntries[];
// and defines, one line per message or command, e.g.
//     const MessageMapEntry CMainWnd::messageEntries[] = {
//         msgmap::Command<&CMainWnd::OnReset>(32774),
//     };
//     const MessageMap CMainWnd::messageMap{&CFrameWnd::messageMap, CMainWnd::messageEntries};
// A message is looked up along the class chain, most derived first; a message that no table
// handles gets the standard behaviour.

#include <span>

#include "framework/Messages.h"
#include "framework/Object.h"

class CCmdTarget;

struct MessageMapEntry {
    UINT message;  // WM_*
    UINT id;       // the command number for WM_COMMAND, else 0
    void (*invoke)(CCmdTarget& target, const Message& message);
};

struct MessageMap {
    const MessageMap* pBaseMap;
    std::span<const MessageMapEntry> entries;
};

class CCmdTarget : public CObject {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    static const MessageMap messageMap;
    virtual const MessageMap* GetMessageMap() const;

    // Runs the handler that the tables name for `message`; false when none does.
    bool Dispatch(const Message& message);
    // The entry that would handle `message`, or null.
    const MessageMapEntry* FindEntry(const Message& message) const;

    void BeginWaitCursor();
    void EndWaitCursor();
};

namespace msgmap {
namespace detail {
template <class Member>
struct MemberOf;
template <class Class, class Result, class... Args>
struct MemberOf<Result (Class::*)(Args...)> {
    using type = Class;
};
template <auto Handler>
using ClassOf = typename MemberOf<decltype(Handler)>::type;
}  // namespace detail

// A menu command: void Handler().
template <auto Handler>
constexpr MessageMapEntry Command(UINT id)
{
    return {WM_COMMAND, id, [](CCmdTarget& target, const Message&) {
                (static_cast<detail::ClassOf<Handler>&>(target).*Handler)();
            }};
}

// WM_PAINT: void Handler().
template <auto Handler>
constexpr MessageMapEntry Paint()
{
    return {WM_PAINT, 0, [](CCmdTarget& target, const Message&) {
                (static_cast<detail::ClassOf<Handler>&>(target).*Handler)();
            }};
}

// Mouse messages: void Handler(UINT flags, CPoint point).
template <auto Handler>
constexpr MessageMapEntry Mouse(UINT message)
{
    return {message, 0, [](CCmdTarget& target, const Message& m) {
                (static_cast<detail::ClassOf<Handler>&>(target).*Handler)(m.flags, m.point);
            }};
}
template <auto Handler>
constexpr MessageMapEntry LButtonDown()
{
    return Mouse<Handler>(WM_LBUTTONDOWN);
}
template <auto Handler>
constexpr MessageMapEntry LButtonUp()
{
    return Mouse<Handler>(WM_LBUTTONUP);
}
template <auto Handler>
constexpr MessageMapEntry LButtonDblClk()
{
    return Mouse<Handler>(WM_LBUTTONDBLCLK);
}

// WM_KEYDOWN: void Handler(UINT key), with the virtual-key code.
template <auto Handler>
constexpr MessageMapEntry KeyDown()
{
    return {WM_KEYDOWN, 0, [](CCmdTarget& target, const Message& m) {
                (static_cast<detail::ClassOf<Handler>&>(target).*Handler)(m.key);
            }};
}

// WM_CLOSE: void Handler(). Without a call to Default() the window stays open.
template <auto Handler>
constexpr MessageMapEntry Close()
{
    return {WM_CLOSE, 0, [](CCmdTarget& target, const Message&) {
                (static_cast<detail::ClassOf<Handler>&>(target).*Handler)();
            }};
}
}  // namespace msgmap
