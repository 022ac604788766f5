#include "html/HtmlDocument.h"

#include "html/HtmlDump.h"
#include "html/HtmlTestHost.h"

#include "platform/winui/test/TestHooks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class HtmlFormsTest : public ::testing::Test {
protected:
    void SetUp() override { winui::test::EnsureApplication(); }
};

const CHtmlElement* FindControl(const CHtmlDocument& doc, HWND control)
{
    for (int i = 0; i < doc.GetElementCount(); ++i)
        if (doc.GetElements()[i]->m_control == control)
            return doc.GetElements()[i];
    return nullptr;
}

} // namespace

TEST_F(HtmlFormsTest, FieldsGoThroughTheHostWithTheirFormIndex)
{
    htmltest::RecordingHost host;
    host.nextForm = 2;
    CHtmlDocument doc(&host, 0);
    doc.LoadHtml("<title> Forms &amp; fields </title>"
                 "<form action=\"post.cgi?x\" method=post>"
                 "<input name=q value=\"a&amp;b\" size=4 maxlength=9>"
                 "<input type=password name=pw>"
                 "<input type=submit value=Go name=s>"
                 "<input type=radio name=r value=1><input type=checkbox name=c value=on>"
                 "<input type=hidden name=h value=secret>"
                 "<input type=image src=\"go.gif\" width=30>"
                 "<input type=file name=f>"
                 "</form><input name=after>",
                 "MS UI Gothic", 15, 0, "http://host/dir/page.htm");
    ASSERT_EQ(host.titles.size(), 1u);
    EXPECT_EQ(host.titles[0], "Forms & fields");
    ASSERT_EQ(host.forms.size(), 1u);
    EXPECT_EQ(host.forms[0].first, "http://host/dir/post.cgi?x");
    EXPECT_EQ(host.forms[0].second, "post");
    ASSERT_EQ(host.controls.size(), 7u);
    const auto& q = host.controls[0];
    EXPECT_EQ(q.kind, "edit");
    EXPECT_EQ(q.limit, 4);
    EXPECT_EQ(q.maxLength, 9);
    EXPECT_EQ(q.text, "a&b");
    EXPECT_EQ(q.name, "q");
    EXPECT_EQ(q.form, 2);
    EXPECT_FALSE(q.password);
    EXPECT_FALSE(q.multiLine);
    // The field is as wide as four zeros in the control face, plus its frame.
    SIZE zeros = CHtmlDocument::MeasureText("MS Sans serif", 15, 0, 0, "0000", 4);
    EXPECT_EQ(q.width, zeros.cx + 8);
    EXPECT_EQ(q.height, zeros.cy + 4);
    const CHtmlElement* field = FindControl(doc, reinterpret_cast<HWND>((uintptr_t)0x5001));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->m_text, "a&b");
    EXPECT_EQ(field->m_frameLines, 2);
    EXPECT_EQ(field->m_frameColor, HTML_FRAME_SUNKEN);
    EXPECT_EQ(field->m_backColor, 0xFFFFFF);
    EXPECT_EQ(host.controls[1].limit, 10);
    EXPECT_TRUE(host.controls[1].password);
    EXPECT_EQ(host.controls[2].kind, "submit");
    EXPECT_EQ(host.controls[2].text, "Go");
    EXPECT_EQ(host.controls[3].kind, "radio");
    EXPECT_EQ(host.controls[3].width, 13);
    EXPECT_EQ(host.controls[4].kind, "checkbox");
    EXPECT_EQ(host.controls[5].kind, "edit");
    EXPECT_EQ(host.controls[5].width, 0);
    EXPECT_EQ(host.controls[5].text, "secret");
    // After the form: no form.
    EXPECT_EQ(host.controls[6].form, -1);
    // The image input submits form 2.
    int links = 0;
    doc.GetStatistics(nullptr, nullptr, &links, nullptr);
    EXPECT_EQ(links, 1);
    EXPECT_STREQ(doc.GetLinkTable().GetCell(0, 0), "Submit(2)");
    bool image = false;
    for (int i = 0; i < doc.GetElementCount(); ++i) {
        const CHtmlElement* e = doc.GetElements()[i];
        if (e->m_kind == HTML_ELEMENT_IMAGE) {
            image = true;
            EXPECT_EQ(e->m_link, 0);
            EXPECT_EQ(e->m_width, 30);
        }
    }
    EXPECT_TRUE(image);
    EXPECT_GT(host.progressCalls, 0);
    EXPECT_EQ(host.lastProgress, host.lastTotal);
}

TEST_F(HtmlFormsTest, SelectListsFollowTheirLongestOption)
{
    htmltest::RecordingHost host;
    CHtmlDocument doc(&host, 0);
    doc.LoadHtml("<select name=s>ignored<option value=1>a<option selected value=2>a much longer option"
                 "<option>&lt;c&gt;</select>after",
                 "MS UI Gothic", 15, 0, "");
    ASSERT_EQ(host.controls.size(), 1u);
    const auto& s = host.controls[0];
    EXPECT_EQ(s.kind, "select");
    EXPECT_EQ(s.selected, 1);
    ASSERT_EQ(s.options.size(), 3u);
    EXPECT_EQ(s.options[0], std::make_pair(std::string("a"), std::string("1")));
    EXPECT_EQ(s.options[1].first, "a much longer option");
    EXPECT_EQ(s.options[2], std::make_pair(std::string("<c>"), std::string("")));
    SIZE longest = CHtmlDocument::MeasureText("MS Sans serif", 15, 0, 0, "a much longer option", -1);
    EXPECT_EQ(s.width, longest.cx + GetSystemMetrics(SM_CXHSCROLL) + 8);
    EXPECT_EQ(OutlineElements(doc), "a after");
}

TEST_F(HtmlFormsTest, TextAreasSizeByColumnsAndRows)
{
    htmltest::RecordingHost host;
    CHtmlDocument doc(&host, 0);
    doc.LoadHtml("<textarea cols=20 rows=4 name=t>line one\nline &amp; two</textarea>x<textarea>", "MS UI Gothic",
                 15, 0, "");
    ASSERT_EQ(host.controls.size(), 2u);
    const auto& t = host.controls[0];
    SIZE blank = CHtmlDocument::MeasureText("Courier New", 15, 0, 0, " ", 1);
    EXPECT_EQ(t.width, 20 * blank.cx + 4);
    EXPECT_EQ(t.height, 4 * blank.cy + 4);
    // Outside preformatted text the line break is already a blank.
    EXPECT_EQ(t.text, "line one line & two");
    EXPECT_TRUE(t.multiLine);
    EXPECT_EQ(t.limit, -1);
    EXPECT_EQ(host.controls[1].width, 15 * blank.cx + 4);
    EXPECT_EQ(host.controls[1].height, 3 * blank.cy + 4);
}

TEST_F(HtmlFormsTest, NullHostBuildsTheSamePageAndCallsNothing)
{
    const char* page = "<title>t</title><form action=a><input name=q><select><option>x</select>"
                       "<textarea>y</textarea><img src=p.gif></form>";
    CHtmlDocument none(nullptr, 0);
    none.LoadHtml(page, "MS UI Gothic", 15, 0, "http://host/");
    htmltest::RecordingHost host;
    CHtmlDocument hosted(&host, 0);
    hosted.LoadHtml(page, "MS UI Gothic", 15, 0, "http://host/");
    EXPECT_EQ(OutlineElements(none), OutlineElements(hosted));
    EXPECT_EQ(DumpElements(none), DumpElements(hosted));
    for (int i = 0; i < none.GetElementCount(); ++i)
        EXPECT_EQ(none.GetElements()[i]->m_control, nullptr);
    EXPECT_FALSE(host.controls.empty());
}
