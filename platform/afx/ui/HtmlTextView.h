// What a host asks of an HTML view it made by run-time class name: the view
// implements it beside its framework base (reach it with dynamic_cast from
// the CObject that CreateObject made).
#pragma once

class IHtmlTextView {
public:
    // Both do nothing until the view has had its initial update.
    virtual void LoadHtmlText(const char* text, const char* baseUrl) = 0;
    virtual void Navigate(const char* url) = 0;

protected:
    ~IHtmlTextView() = default;
};
