// The program: its static objects in the order they must exist, and the
// framework's entry point.
#include "engine/CorvessaDoc.h"
#include "resources/ProgramResources.h"
#include "unixfs/UnixVolume.h"
#include "wizard/WizardApp.h"

namespace {

// Constructed in this order before main() runs, destroyed in reverse order
// at exit: the application font, the application object, the document.
[[maybe_unused]] CFont& g_applicationFont = GetApplicationFont();
CWizardApp theApp;
CCorvessaDoc theDocument;

} // namespace

int main(int argc, char** argv)
{
    RegisterProgramResources();
    RegisterUnixVolumes();
    return AfxWinMain(argc, argv);
}
