// The HTML view's one operation the Previewer calls. The Previewer creates
// its HTML and rich-edit views by run-time class name; the program
// registers the classes and this operation at start-up.
#pragma once

class CWnd;

class IPreviewHtmlView {
public:
    virtual ~IPreviewHtmlView() = default;
    // Shows text in view (an object of the HTML view class), relative
    // links resolved against baseUrl.
    virtual void LoadHtmlText(CWnd* view, const char* text, const char* baseUrl) = 0;
};

// Not owned; null unregisters. Returns the one registered before.
IPreviewHtmlView* RegisterPreviewHtmlView(IPreviewHtmlView* loader);
IPreviewHtmlView* GetPreviewHtmlView();
