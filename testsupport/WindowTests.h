// What window tests share: the start of the offscreen application with the
// program's resources and the framework's hooks, and the clean-up after each
// test. Header only; the test binaries that include it link the window layers.
#pragma once

#include "platform/afx/ui/WinApp.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"

inline void StartWindowTests()
{
    RegisterProgramResources();
    winui::test::EnsureApplication();
    AfxInstallWindowHooks();
    AfxInitRichEdit2();
}

// Dispatches what is pending and frees the windows destroyed meanwhile.
inline void FinishWindowTest()
{
    winui::test::PumpAll();
    winui::FreeDestroyedWindows();
}
