#pragma once
// The program's only top-level window: a frame of fixed size with the System and Help menus,
// inside which the panel window sits. It finishes the start-up, drives the card through the
// instrument object on its menu commands and, once its window is gone, has the application release
// everything and deletes itself.

#include <functional>

#include "framework/FrameWnd.h"

class CInstrument;
class CPan1Obj;

class CMainWnd : public CFrameWnd {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override;
    static const MessageMapEntry messageEntries[];

    // Creates the window, "KV M4410A", 402 x 404 pixels centred on the desktop, visible at once
    // with its menu and still without a panel.
    CMainWnd();
    ~CMainWnd() override;

    // The rest of the start-up, once: the connection, the panel object, the first read-back of the
    // relays and the panel window.
    void Initialize();

    void OnReset();
    void OnSync();
    void OnSelfTest();
    void OnShowMainPanel();
    void OnExit();
    void OnHelpContents();
    void OnAbout();

protected:
    void PostNcDestroy() override;

private:
    // The panel named "Main Panel"; null, after the fatal message, when there is none.
    static CPan1Obj* FindMainPanel();
    // Invalidates the shown panel window whole and paints it at once.
    static void RepaintPanel();
    // Runs `call` on the instrument under the wait cursor and keeps the panel's picture honest;
    // false once a failure has been reported.
    static bool CallInstrument(CPan1Obj& panel, bool repaint, const std::function<void(CInstrument&)>& call);
};
