// The page classes of the wizard by template id.
#pragma once

#include "ui/WizardPage.h"

#include <span>

// A new page object for the template id, constructed with no parent (the
// frame creates its window); null for any other id.
CWizardPage* NewWizardPage(UINT pageId);
// Every template id the factory knows.
std::span<const UINT> WizardPageIds();
