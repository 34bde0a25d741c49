#pragma once
// Drives windows as a user would, through real Qt events, for tests. Points are in the client
// coordinates of the window given; the event goes to the child window under the point, as a real
// click would. Every action ends with what its handlers left for deletion deleted.

#include <functional>

#include "framework/Types.h"

class CWnd;

enum class TestKey { Enter, Escape, Space };

void PressAt(CWnd& wnd, CPoint point);
void ReleaseAt(CWnd& wnd, CPoint point);
// Press and release.
void ClickAt(CWnd& wnd, CPoint point);
// Press, release, double-click, release: what the window system sends for a double-click.
void DoubleClickAt(CWnd& wnd, CPoint point);
// Key press and release, to the window's focused child (or the window itself).
void PressKey(CWnd& wnd, TestKey key);
// Chooses the menu item with command number `command` of `frame`'s menu through its real action;
// false when the menu has no such item.
bool TriggerMenuCommand(CWnd& frame, UINT command);
// Closes the top-level window of `wnd` as its close box does.
void ClickCloseBox(CWnd& wnd);
// Handles pending events, then deletes what the handlers left for deletion.
void ProcessEvents();
// Runs `task` once the message loop handles events (e.g. to end a CWinApp::Run under test).
void PostTask(std::function<void()> task);
