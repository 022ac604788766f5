// The wizard's first page: file recovery, a drive that is no longer
// recognised, e-mail recovery, the advanced program, about, exit.
#pragma once

#include "wizard/MenuPageBase.h"

class CMainMenuPage : public CMenuPageBase {
public:
    explicit CMainMenuPage(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;

    // The advanced recovery program beside this one, and what it is given.
    static constexpr const char* kAdvancedProgram = "Velmorant.exe";
    static constexpr const char* kAdvancedParameters = "/s";

protected:
    void OnMenuButton(int id) override;

private:
    void RunAdvancedProgram();
};
