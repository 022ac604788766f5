// previewprobe: measures and draws a picture file as the preview does.
//   previewprobe measure jpeg|psd|pcx|psp FILE [--carved]
//       prints length<TAB>complete (--carved: the record was found by the
//       carving scan, its size only an estimate)
//   previewprobe draw jpeg|pcx|gif|bmp|psd|tga FILE OUT.png [--depth 8]
//       draws through the format's routine into a white bitmap of the
//       header's size and writes it (--depth 8: on an 8-bit display)
//   previewprobe raw info FILE | raw thumb|sensor|decode|kodak FILE OUT
//       camera raw files: identification, the embedded JPEG, the sensor
//       samples as a 16-bit PGM, the decoded picture as PNG
//   previewprobe measure photo FILE
//       the photo metadata parser's length, names, size and flags
//   previewprobe kind FILE|SOURCE ID
//       the preview's kind, width, height, make, model and Office sub-kind
//   previewprobe render --mode previewer|view|thumb FILE|SOURCE ID OUT.png
//       renders as that operation does and writes the bitmap
//   previewprobe previewer FILE|SOURCE ID OUT.png
//       previews the item in an offscreen Previewer: prints its information
//       text (UTF-8), the view shown and, for the rich view (RTF, text,
//       Word), the text it shows, and writes the dialog's picture
// SOURCE ID is a record of a disk image, by the id fsprobe ls prints.
// FILE is a host file, opened as a flat-file source (as the Office page opens documents) whose whole content is
// the current record.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/RecoveryEngine.h"
#include "platform/afx/ui/Dc.h"
#include "platform/afx/ui/GdiObject.h"
#include "platform/win32/DriveTable.h"
#include "platform/winui/GdiObjects.h"
#include "preview/PictureMeasures.h"
#include "preview/PsdReader.h"
#include "preview/ui/BmpDraw.h"
#include "preview/ui/GifDraw.h"
#include "preview/ui/JpegDraw.h"
#include "preview/ui/PcxDraw.h"
#include "preview/ui/PsdDraw.h"
#include "preview/ui/TgaDraw.h"
#include "tools/common/SourceRecord.h"
#include "tools/previewprobe/KindCommands.h"
#include "tools/previewprobe/PreviewerCommand.h"
#include "tools/previewprobe/ProbePng.h"
#include "tools/previewprobe/RawCommands.h"

#include <QImage>
#include <QString>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
int Usage()
{
    fprintf(stderr, "usage: previewprobe measure jpeg|psd|pcx|psp FILE [--carved]\n"
                    "       previewprobe draw jpeg|pcx|gif|bmp|psd|tga FILE OUT.png [--depth 8]\n"
                    "       previewprobe raw info FILE | raw thumb|sensor|decode|kodak FILE OUT\n"
                    "       previewprobe measure photo FILE\n"
                    "       previewprobe kind FILE|SOURCE ID\n"
                    "       previewprobe render --mode previewer|view|thumb FILE|SOURCE ID OUT.png\n"
                    "       previewprobe previewer FILE|SOURCE ID OUT.png\n");
    return 2;
}

// The host file on a drive of its own, opened as a flat file and read
// whole as one record.
class CHostPicture {
public:
    ~CHostPicture()
    {
        m_reader.reset();
        m_document.m_volume = nullptr;
        m_document.m_engine.ResetSource();
        if (!m_folder.empty()) {
            unlink((m_folder + "/picture.img").c_str());
            unlink((m_folder + "/drives.txt").c_str());
            rmdir(m_folder.c_str());
        }
    }
    bool Open(const std::string& host, bool carved)
    {
        struct stat st;
        if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            fprintf(stderr, "previewprobe: %s: no such file\n", host.c_str());
            return false;
        }
        // A copy of the file, padded with zeros to whole sectors, starting at
        // sector 1 (cluster 0 would stand for a hole in the record's cluster
        // list).
        char folder[] = "/tmp/previewprobe-XXXXXX";
        if (!mkdtemp(folder)) {
            fprintf(stderr, "previewprobe: no temporary folder\n");
            return false;
        }
        m_folder = folder;
        const std::string copy = m_folder + "/picture.img";
        const std::string table = "replace\ndrive Y type=3 folder=\"" + m_folder + "\"\n";
        if (!CopyPadded(host, copy) || !WriteFile(m_folder + "/drives.txt", table)) {
            fprintf(stderr, "previewprobe: %s: cannot copy\n", host.c_str());
            return false;
        }
        setenv("CORVESSA_DRIVES", (m_folder + "/drives.txt").c_str(), 1);
        ReloadDriveTablesForTest();
        const std::string windows = "Y:\\picture.img";
        if (!m_document.m_engine.Initialize()) {
            fprintf(stderr, "previewprobe: the engine did not start\n");
            return false;
        }
        CDiskVolume* volume = m_document.m_engine.GetVolume();
        m_document.m_engine.ResetSource();
        m_document.m_engine.SetSource(SOURCE_FLAT_FILE, -1, windows.c_str());
        m_document.m_volume = volume;
        volume->ResetSourceState(FALSE);
        if (!volume->OpenSource(windows.c_str(), SOURCE_FLAT_FILE)) {
            fprintf(stderr, "previewprobe: %s: cannot open the source\n", host.c_str());
            return false;
        }
        // A picture file is no volume: its sectors are the record's.
        volume->m_fsCode = FS_NONE;
        volume->m_sectorSize = 512;
        volume->m_clusterSize = 512;
        volume->m_sectorsPerCluster = 1;
        m_reader = std::make_unique<CEntryReader>(volume);
        const ULONGLONG size = (ULONGLONG)st.st_size;
        bool opened;
        if (carved) {
            opened = m_reader->OpenAtCluster(size, 0, 1);
        } else {
            for (ULONGLONG s = 1; s <= (size + 511) / 512; ++s)
                m_clusters.push_back((DWORD)s);
            m_record.m_status = RECORD_STATUS_NORMAL;
            m_record.m_size = size;
            opened = !m_clusters.empty() &&
                     m_reader->OpenClusterList(&m_record, (DWORD)m_clusters.size(), m_clusters.data(), TRUE);
        }
        if (!opened) {
            fprintf(stderr, "previewprobe: %s: cannot read the file\n", host.c_str());
            return false;
        }
        return true;
    }
    CEntryReader* Reader() { return m_reader.get(); }
    // The document, the record and its cluster list (empty for --carved).
    CCorvessaDoc* Document() { return &m_document; }
    CFileRecord* Record() { return &m_record; }
    std::vector<DWORD>& Clusters() { return m_clusters; }

private:
    static bool WriteFile(const std::string& path, const std::string& text)
    {
        FILE* f = fopen(path.c_str(), "wb");
        if (!f)
            return false;
        bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
        return fclose(f) == 0 && ok;
    }
    static bool CopyPadded(const std::string& from, const std::string& to)
    {
        FILE* in = fopen(from.c_str(), "rb");
        FILE* out = in ? fopen(to.c_str(), "wb") : nullptr;
        bool ok = in && out;
        if (ok)
            ok = fwrite(std::string(512, '\0').data(), 1, 512, out) == 512;
        char buffer[65536];
        size_t n, total = 0;
        while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) {
            ok = fwrite(buffer, 1, n, out) == n;
            total += n;
        }
        const size_t pad = (512 - total % 512) % 512;
        if (ok && pad)
            ok = fwrite(std::string(pad, '\0').data(), 1, pad, out) == pad;
        if (in)
            fclose(in);
        if (out && fclose(out) != 0)
            ok = false;
        return ok;
    }
    std::string m_folder;
    CCorvessaDoc m_document;
    CFileRecord m_record;
    std::vector<DWORD> m_clusters;
    std::unique_ptr<CEntryReader> m_reader;
};

int Measure(const std::string& kind, CEntryReader* reader)
{
    unsigned long long length = 0;
    int complete = 0;
    if (kind == "jpeg") {
        length = MeasureJpegLength(reader, &complete);
    } else if (kind == "psd") {
        length = CPsdReader::MeasureLength(reader, &complete);
    } else if (kind == "pcx") {
        unsigned n = 0;
        complete = MeasurePcxLength(reader, &n);
        length = n;
    } else if (kind == "psp") {
        unsigned n = 0;
        complete = MeasurePspLength(reader, &n);
        length = n;
    } else if (kind == "photo") {
        return MeasurePhoto(reader);
    } else {
        return Usage();
    }
    printf("%llu\t%d\n", length, complete);
    return 0;
}

// The picture's size from its header.
bool HeaderSize(const std::string& kind, CEntryReader* reader, int& width, int& height)
{
    if (kind == "jpeg")
        return JpegImageSize(reader, &width, &height) == 1 && width > 0 && height > 0;
    BYTE h[26] = {};
    if (reader->ReadAt(h, 0, sizeof h) < 18)
        return false;
    auto le16 = [&](int at) { return (long long)(h[at] | h[at + 1] << 8); };
    auto le32 = [&](int at) { return (long long)(int32_t)(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | (DWORD)h[at + 3] << 24); };
    auto be32 = [&](int at) { return (long long)((DWORD)h[at] << 24 | h[at + 1] << 16 | h[at + 2] << 8 | h[at + 3]); };
    long long w = 0, ht = 0;
    if (kind == "psd") {
        w = be32(18);
        ht = be32(14);
    } else if (kind == "gif") {
        w = le16(6);
        ht = le16(8);
    } else if (kind == "pcx") {
        w = le16(8) - le16(4) + 1;
        ht = le16(10) - le16(6) + 1;
    } else if (kind == "tga") {
        w = le16(12);
        ht = le16(14);
    } else if (kind == "bmp") {
        const bool core = le32(14) == 12;
        w = core ? le16(18) : le32(18);
        ht = core ? le16(20) : le32(22);
        ht = ht < 0 ? -ht : ht;
    }
    if (w <= 0 || ht <= 0 || w * ht > winui::kMaxBitmapPixels)
        return false;
    width = (int)w;
    height = (int)ht;
    return true;
}

int DrawKind(const std::string& kind, CEntryReader* reader, CDC* dc, CBitmap* bitmap, int width, int height)
{
    if (kind == "jpeg")
        return DrawJpegToBitmap(reader, dc, bitmap, width, height, width, height);
    if (kind == "pcx")
        return DrawPcxToBitmap(reader, dc, bitmap, width, height);
    if (kind == "gif")
        return DrawGifToBitmap(reader, dc, bitmap, width, height);
    if (kind == "bmp")
        return DrawBmpToDc(reader, dc, bitmap, width, height);
    if (kind == "psd")
        return DrawPsdToBitmap(reader, dc, bitmap, width, height);
    return DrawTgaToBitmap(reader, dc, bitmap, width, height);
}

int Draw(const std::string& kind, CEntryReader* reader, const std::string& out)
{
    if (kind != "jpeg" && kind != "pcx" && kind != "gif" && kind != "bmp" && kind != "psd" && kind != "tga")
        return Usage();
    int width = 0, height = 0;
    if (!HeaderSize(kind, reader, width, height)) {
        fprintf(stderr, "previewprobe: no picture size in the header\n");
        return 1;
    }
    CDC screen;
    screen.Attach(GetDC(nullptr));
    CDC dc;
    dc.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(&screen, width, height)) {
        screen.Detach();
        fprintf(stderr, "previewprobe: no bitmap of %d x %d\n", width, height);
        return 1;
    }
    screen.Detach();
    CBitmap* old = dc.SelectObject(&bitmap);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    RECT all{0, 0, width, height};
    FillRect(dc.GetSafeHdc(), &all, white);
    DeleteObject(white);
    const int result = DrawKind(kind, reader, &dc, &bitmap, width, height);
    dc.SelectObject(old);
    auto* b = winui::GdiCast<HBITMAP__>(bitmap.GetSafeHandle());
    if (!b || !SaveProbePng(b->image, out)) {
        fprintf(stderr, "previewprobe: %s: cannot write\n", out.c_str());
        return 1;
    }
    printf("%d\t%d\t%d\n", result, width, height);
    return result == 1 ? 0 : 1;
}
}

// kind and render over a host file or a record of a disk image.
int KindOrRender(const std::vector<std::string>& args)
{
    const bool previewer = args[0] == "previewer";
    const bool render = args[0] == "render" || previewer;
    std::string mode;
    size_t at = 1;
    if (render && !previewer) {
        if (args.size() < 3 || args[1] != "--mode")
            return Usage();
        mode = args[2];
        at = 3;
    }
    const size_t operands = args.size() - at;
    const bool source = operands == (render ? 3u : 2u);
    if (!source && operands != (render ? 2u : 1u))
        return Usage();
    const std::string out = render ? args.back() : std::string();
    RegisterPreviewProbeServices();
    if (source) {
        static CCorvessaDoc document;
        static CFileRecord record;
        std::vector<DWORD> none;
        if (!IsRecordId(args[at + 1].c_str()) || !OpenImageDocument(document, args[at], "previewprobe"))
            return Usage();
        if (!FindSourceRecord(document.m_engine, args[at + 1].c_str(), record) || record.IsDirectory()) {
            fprintf(stderr, "previewprobe: %s: no such record\n", args[at + 1].c_str());
            return 1;
        }
        if (previewer)
            return RunPreviewerCommand(&document, &record, out);
        return render ? RunRenderCommand(&document, &record, none, mode, out)
                      : RunKindCommand(&document, &record, none);
    }
    CHostPicture picture;
    if (!picture.Open(args[at], false))
        return 1;
    if (previewer) {
        // The Previewer reads its item by record: the file as one found item.
        CFileRecord* record = picture.Record();
        record->m_status = RECORD_STATUS_FOUND;
        record->m_recordNumber = RECORD_NO_NUMBER;
        record->m_location = 1;
        const std::string& host = args[at];
        record->SetName(host.substr(host.rfind('/') + 1).c_str());
        return RunPreviewerCommand(picture.Document(), record, out);
    }
    return render ? RunRenderCommand(picture.Document(), picture.Record(), picture.Clusters(), mode, out)
                  : RunKindCommand(picture.Document(), picture.Record(), picture.Clusters());
}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc >= 3 && (std::string(argv[1]) == "kind" || std::string(argv[1]) == "render" ||
                      std::string(argv[1]) == "previewer"))
        return KindOrRender(std::vector<std::string>(argv + 1, argv + argc));
    if (argc < 4)
        return Usage();
    const std::string command = argv[1], kind = argv[2], file = argv[3];
    std::vector<std::string> rest(argv + 4, argv + argc);
    bool carved = false;
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == "--carved")
            carved = true;
        else if (rest[i] == "--depth" && i + 1 < rest.size() && rest[i + 1] == "8")
            winui::SetDisplayDepthForTest(8), ++i;
        else if (out.empty() && (command == "draw" || command == "raw"))
            out = rest[i];
        else
            return Usage();
    }
    if (command != "measure" && command != "draw" && command != "raw")
        return Usage();
    if ((command == "draw" || (command == "raw" && kind != "info")) && out.empty())
        return Usage();
    CHostPicture picture;
    if (!picture.Open(file, carved))
        return 1;
    if (command == "raw")
        return RunRawCommand(kind, picture.Reader(), out);
    return command == "measure" ? Measure(kind, picture.Reader()) : Draw(kind, picture.Reader(), out);
}
