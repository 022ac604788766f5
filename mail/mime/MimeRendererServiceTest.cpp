// The renderer behind the document's HTML-to-text service: an HTML body
// becomes its text with the mail-text option on and stays markup with it off.
#include "mail/mime/MimeRendererService.h"

#include "engine/DocumentServices.h"

#include <gtest/gtest.h>

#include <string>

TEST(MimeRendererService, HtmlBodiesBecomeText)
{
    SetMimeRenderer(nullptr);
    RegisterMimeRendererService();
    IMimeRenderer* renderer = GetMimeRenderer();
    ASSERT_NE(renderer, nullptr);
    const std::string html = "<html><head><title>t</title><script>var x = 1;</script></head>"
                             "<body><p>Hello <b>there</b></p><p>Second line</p></body></html>";
    std::string text;
    ASSERT_TRUE(renderer->RenderText(html.data(), html.size(), 1, text));
    EXPECT_NE(text.find("Hello"), std::string::npos) << text;
    EXPECT_NE(text.find("Second line"), std::string::npos) << text;
    EXPECT_EQ(text.find("<p>"), std::string::npos) << text;
    EXPECT_EQ(text.find("var x"), std::string::npos) << text;

    std::string markup;
    ASSERT_TRUE(renderer->RenderText(html.data(), html.size(), 0, markup));
    EXPECT_NE(markup.find("<p>"), std::string::npos) << markup;

    std::string none;
    EXPECT_FALSE(renderer->RenderText("", 0, 1, none));
    EXPECT_FALSE(renderer->RenderText(nullptr, 5, 1, none));
    SetMimeRenderer(nullptr);
}
