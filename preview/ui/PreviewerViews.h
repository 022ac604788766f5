// The views the Previewer creates over its preview area by run-time class
// name (the HTML view, the rich-edit view and its document), and the HTML
// view's one operation the Previewer calls. The program registers them at
// start-up; a class not registered is not created.
#pragma once

struct CRuntimeClass;
class CWnd;

class IPreviewHtmlView {
public:
    virtual ~IPreviewHtmlView() = default;
    // Shows text in view (an object of the registered HTML view class),
    // relative links resolved against baseUrl.
    virtual void LoadHtmlText(CWnd* view, const char* text, const char* baseUrl) = 0;
};

// The class is found by its name; null unregisters nothing.
void RegisterPreviewerViewClass(const CRuntimeClass* viewClass);
void UnregisterPreviewerViewClass(const char* name);
const CRuntimeClass* FindPreviewerViewClass(const char* name);

// Not owned; null unregisters. Returns the one registered before.
IPreviewHtmlView* RegisterPreviewHtmlView(IPreviewHtmlView* loader);
IPreviewHtmlView* GetPreviewHtmlView();
