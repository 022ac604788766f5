// previewprobe over files written by cjpeg and ImageMagick: lengths as the
// measures give them, drawings as djpeg and ImageMagick decode the files.
#include "filetypes/FileTypeTestSupport.h"
#include "preview/PictureTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace picturetest;

namespace {
std::string Probe()
{
    return std::string(CORVESSA_BINARY_DIR) + "/tools/previewprobe/previewprobe";
}

class PreviewProbe : public ::testing::Test {
protected:
    std::string Run(const std::string& arguments, int* status = nullptr)
    {
        return filetypetest::Capture("cd '" + m_dir.Path() + "' && '" + Probe() + "' " + arguments + " 2>/dev/null",
                                     status);
    }
    std::string Ae(const std::string& a, const std::string& b)
    {
        return filetypetest::Capture("cd '" + m_dir.Path() + "' && compare -metric AE " + a + " " + b +
                                     " null: 2>&1");
    }
    TempDir m_dir;
};
}

TEST_F(PreviewProbe, MeasuresAndDrawsAsThePreviewDoes)
{
    if (!HaveTools("convert cjpeg djpeg compare ppmtopcx"))
        GTEST_SKIP() << "ImageMagick, netpbm or libjpeg-turbo-progs missing";
    ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && convert -seed 3 -size 173x91 plasma:fractal -depth 8 a.ppm && "
                      "cjpeg a.ppm > a.jpg && cjpeg -grayscale -progressive a.ppm > g.jpg && "
                      "djpeg -bmp a.jpg > a.bmp && djpeg -bmp g.jpg > g.bmp && "
                      "convert a.ppm -compress RLE a.psd"),
              0);
    const size_t size = ReadAll(m_dir.File("a.jpg")).size();
    EXPECT_EQ(Run("measure jpeg a.jpg"), std::to_string(size) + "\t1\n");
    // Carved, the length still ends at the end-of-image marker.
    EXPECT_EQ(Run("measure jpeg a.jpg --carved"), std::to_string(size) + "\t1\n");
    const size_t psd = ReadAll(m_dir.File("a.psd")).size();
    EXPECT_EQ(Run("measure psd a.psd"), std::to_string(psd) + "\t1\n");
    EXPECT_EQ(Run("measure psd a.jpg"), "0\t1\n");

    EXPECT_EQ(Run("draw jpeg a.jpg a.png"), "1\t173\t91\n");
    EXPECT_EQ(Ae("a.png", "a.bmp"), "0");
    EXPECT_EQ(Run("draw jpeg g.jpg g.png"), "1\t173\t91\n");
    EXPECT_EQ(Ae("g.png", "g.bmp"), "0");
    EXPECT_EQ(Run("draw jpeg a.jpg a8.png --depth 8"), "1\t173\t91\n");
    EXPECT_NE(Ae("a8.png", "a.bmp"), "0") << "dithered for the 8-bit display";
    EXPECT_EQ(Run("draw psd a.psd p.png"), "1\t173\t91\n");
    EXPECT_EQ(Ae("p.png", "'a.psd[0]'"), "0");

    // The other drawing routines, against ImageMagick's reading.
    ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && convert -seed 3 -size 37x23 plasma:fractal -depth 8 b.ppm && "
                      "convert b.ppm bmp3:b.bmp && convert b.ppm -colors 64 b.gif && convert b.ppm b.tga && "
                      "convert b.tga -auto-orient b-upright.png && ppmtopcx b.ppm > b.pcx 2>/dev/null"),
              0);
    struct {
        const char *kind, *reference;
    } kinds[] = {{"bmp", "b.bmp"}, {"gif", "b.gif"}, {"tga", "b-upright.png"}, {"pcx", "b.pcx"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const std::string out = std::string("o-") + k.kind + ".png";
        EXPECT_EQ(Run(std::string("draw ") + k.kind + " b." + k.kind + " " + out), "1\t37\t23\n");
        EXPECT_EQ(Ae(out, k.reference), "0");
    }

    int status = 0;
    struct {
        const char* arguments;
        int exit;
    } errors[] = {{"measure gif a.jpg", 2}, {"draw jpeg a.jpg", 2}, {"measure jpeg missing.jpg", 1},
                  {"draw jpeg a.psd x.png", 1}, {"sizes jpeg a.jpg", 2}};
    for (const auto& e : errors) {
        Run(e.arguments, &status);
        EXPECT_EQ(WEXITSTATUS(status), e.exit) << e.arguments;
    }
}

TEST_F(PreviewProbe, KindAndRenderOverFilesAndRecordsOfAnImage)
{
    if (!HaveTools("convert compare tiffcp mkfs.fat mcopy"))
        GTEST_SKIP() << "ImageMagick, libtiff-tools or mtools missing";
    ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && convert -seed 4 -size 90x50 plasma:fractal -depth 8 a.ppm && "
                      "convert a.ppm -compress none p.tif && tiffcp -c lzw p.tif T.TIF && convert a.ppm PNG24:P.PNG && "
                      "export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C -F 16 v.img 16384 >/dev/null && "
                      "mcopy -i v.img T.TIF P.PNG ::/"),
              0);
    EXPECT_EQ(Run("kind T.TIF"), "kind\t6\nwidth\t90\nheight\t50\nmake\t\nmodel\t\noffice\t0\n");
    EXPECT_EQ(Run("render --mode previewer P.PNG out.png"), "result\t1\nkind\t16\nwidth\t90\nheight\t50\n");
    EXPECT_EQ(Ae("out.png", "P.PNG"), "0");
    EXPECT_EQ(Run("render --mode thumb T.TIF thumb.png"), "result\t1\nkind\t0\nwidth\t120\nheight\t119\n");
    // The same files as records of the FAT image, by the ids fsprobe ls gives.
    const std::string listing =
        filetypetest::Capture("'" + std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe' ls '" +
                              m_dir.File("v.img") + "' 2>/dev/null");
    std::string tiffId, pngId;
    for (size_t at = 0; at < listing.size();) {
        const size_t end = listing.find('\n', at);
        const std::string line = listing.substr(at, end - at);
        const std::string id = line.substr(0, line.find('\t'));
        if (line.find("T.TIF") != std::string::npos)
            tiffId = id;
        if (line.find("P.PNG") != std::string::npos)
            pngId = id;
        at = end == std::string::npos ? listing.size() : end + 1;
    }
    ASSERT_FALSE(tiffId.empty() || pngId.empty());
    EXPECT_EQ(Run("kind v.img " + pngId), "kind\t16\nwidth\t90\nheight\t50\nmake\t\nmodel\t\noffice\t0\n");
    EXPECT_EQ(Run("render --mode view v.img " + tiffId + " view.png"), "result\t1\nkind\t6\nwidth\t90\nheight\t50\n");
    EXPECT_EQ(Ae("view.png", "T.TIF"), "0");
    int status = 0;
    Run("render --mode sideways T.TIF x.png", &status);
    EXPECT_NE(status, 0);
    Run("kind v.img 99999:0", &status);
    EXPECT_NE(status, 0);
}

TEST_F(PreviewProbe, PreviewerOverFilesAndRecordsOfAnImage)
{
    if (!HaveTools("zip mkfs.fat mcopy"))
        GTEST_SKIP() << "zip or mtools missing";
    ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && printf 'Plain words.\\n' > NOTE.TXT && mkdir d && "
                      "printf x > d/in.txt && zip -q -r A.ZIP d && export MTOOLS_SKIP_CHECK=1 && "
                      "mkfs.fat -C -F 16 v.img 16384 >/dev/null && mcopy -i v.img NOTE.TXT A.ZIP ::/"),
              0);
    EXPECT_EQ(Run("previewer A.ZIP zip.png"),
              "info\tﾌｧｲﾙ種類 :  ZIP\ninfo\tﾌｧｲﾙ名 :  A.ZIP\ninfo\tﾌｧｲﾙｻｲｽﾞ :  " +
                  std::to_string(ReadHostFile(m_dir.File("A.ZIP")).size()) + " \nview\ttree\n");
    EXPECT_TRUE(HostFileExists(m_dir.File("zip.png")));
    const std::string listing =
        filetypetest::Capture("'" + std::string(CORVESSA_BINARY_DIR) + "/tools/fsprobe/fsprobe' ls '" +
                              m_dir.File("v.img") + "' 2>/dev/null");
    const size_t line = listing.find("NOTE.TXT");
    ASSERT_NE(line, std::string::npos);
    const size_t start = listing.rfind('\n', line) == std::string::npos ? 0 : listing.rfind('\n', line) + 1;
    const std::string id = listing.substr(start, listing.find('\t', start) - start);
    EXPECT_EQ(Run("previewer v.img " + id + " note.png"),
              "info\tﾌｧｲﾙ種類 :  Text\ninfo\tﾌｧｲﾙ名 :  NOTE.TXT\ninfo\tﾌｧｲﾙｻｲｽﾞ :  13 ﾊﾞｲﾄ\nview\trich-edit\n"
              "text\tPlain words.\n");
    EXPECT_TRUE(HostFileExists(m_dir.File("note.png")));
    int status = 0;
    Run("previewer v.img 99999:0 x.png", &status);
    EXPECT_NE(status, 0);
}

TEST_F(PreviewProbe, RtfViewShowsTheTextLibreOfficeWrote)
{
    if (!HaveTools("soffice"))
        GTEST_SKIP() << "LibreOffice missing";
    // Accented, Greek, Cyrillic and Japanese words: RTF keeps them as code
    // page escapes and Unicode escapes, which the view turns back.
    const std::string lines[] = {"caf\u00e9 na\u00efve Z\u00fcrich \u20ac100", "\u03b1\u03b2\u03b3 \u0436\u0443\u043a",
                                 "\u65e5\u672c\u8a9e\u306e\u6587"};
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    ASSERT_TRUE(WriteHostFile(m_dir.File("words.txt"), text));
    // A profile of its own: LibreOffice runs of other tests may be open.
    ASSERT_EQ(RunTool("cd '" + m_dir.Path() + "' && timeout 300 soffice -env:UserInstallation=file://" + m_dir.Path() +
                      "/profile --headless --convert-to rtf words.txt >/dev/null 2>&1"),
              0);
    const std::string out = Run("previewer words.rtf rtf.png");
    std::string shown;
    for (size_t at = out.find("text\t"); at != std::string::npos; at = out.find("text\t", at + 1))
        shown += out.substr(at + 5, out.find('\n', at) - at - 5) + "\n";
    EXPECT_NE(out.find("view\trich-edit\n"), std::string::npos) << out;
    EXPECT_EQ(shown, text) << out;
}
