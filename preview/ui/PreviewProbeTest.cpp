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
    // Carved, the decoder reads on to the end of the file's last sector.
    EXPECT_EQ(Run("measure jpeg a.jpg --carved"), std::to_string((size + 511) / 512 * 512) + "\t1\n");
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
