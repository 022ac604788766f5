// The recognisers over a medium in memory: the first input byte chooses one
// type of the registry (the built-in ones and two user formats), which is
// asked through MatchTypeAt with the measure flag and a name buffer; the
// rest of the input is the medium, read by the detection, the basic-list
// check, the shared measures, the compound-document walk, the word-processor
// directory reads and the zip-based Office length finder. The types that
// no list holds are asked directly as well.
#include "archives/ArchiveProbes.h"
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "filetypes/CustomFormatList.h"
#include "filetypes/FileTypeMeasures.h"
#include "filetypes/FileTypeRegistry.h"
#include "filetypes/AiFileType.h"
#include "filetypes/AifFileType.h"
#include "filetypes/AlsFileType.h"
#include "filetypes/AmcFileType.h"
#include "filetypes/AuFileType.h"
#include "filetypes/DxmFileType.h"
#include "filetypes/EpsFileType.h"
#include "filetypes/FlvFileType.h"
#include "filetypes/FwaFileType.h"
#include "filetypes/JfwFileType.h"
#include "filetypes/JtdFileType.h"
#include "filetypes/MelFileType.h"
#include "filetypes/MldFileType.h"
#include "filetypes/MmfFileType.h"
#include "filetypes/Oa3FileType.h"
#include "filetypes/OmaFileType.h"
#include "filetypes/Ole2Probe.h"
#include "filetypes/OoxmlLengthFinder.h"
#include "filetypes/PdnFileType.h"
#include "filetypes/PmdFileType.h"
#include "filetypes/PrsFileType.h"
#include "filetypes/QcpFileType.h"
#include "filetypes/RngFileType.h"
#include "filetypes/SmdFileType.h"
#include "filetypes/SplFileType.h"
#include "filetypes/WmvFileType.h"
#include "filetypes/WordProcessorHeads.h"
#include "fuzz/InputVolume.h"
#include "history/HistoryServices.h"
#include "mail/stores/MailStoreTestsService.h"
#include "preview/PictureMeasures.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

CCustomFileFormat* Format(const char* name, const char* pattern, LONG offset, LONG text)
{
    auto* format = new CCustomFileFormat;
    strcpy(format->m_name, name);
    format->m_textFlag = text;
    CCustomSignature s;
    s.m_length = (LONG)strlen(pattern);
    memcpy(s.m_pattern, pattern, (size_t)s.m_length);
    s.m_connective = CUSTOM_FIRST;
    s.m_offset = offset;
    s.m_ignoreCase = 1;
    format->AddSignature(s);
    return format;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    RegisterPictureMeasures();
    RegisterMailStoreTests();
    RegisterArchiveProbes();
    RegisterHistoryServices();
    const BYTE choice = data[0];
    CEndedInputVolume volume(data + 1, size - 1);
    volume.m_fsCode = (choice & 0x80) ? FS_NTFS : FS_NONE;
    CCustomFormatList formats;
    formats.Add(Format("text", "<", -1, 1));
    formats.Add(Format("fixed", "RIFF", 0, 0));
    CFileTypeRegistry registry;
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    doc.m_foundFileSize = 65536;
    doc.SetCustomFormats(&formats);
    doc.SetFileTypeRegistry(&registry);
    Check(registry.RebuildTypeList(doc) == 1 && registry.GetCount() == 129);

    BYTE header[513] = {};
    memcpy(header, data + 1, size - 1 < 512 ? size - 1 : 512);
    char name[FILETYPE_NAME_BYTES + 1];
    name[FILETYPE_NAME_BYTES] = 0x5A;
    DWORD found = 0;
    int index = choice % registry.GetCount();
    if (registry.MatchTypeAt(index, &doc, nullptr, 0, 0, header, &found, 1, name))
        Check(strlen(name) < FILETYPE_NAME_BYTES);
    Check(name[FILETYPE_NAME_BYTES] == 0x5A);
    int type = registry.DetectFileType(&doc, nullptr, 0, 0, header, &found, 1, name);
    Check(type >= -1 && type < registry.GetCount());
    Check(type >= 0 || (found == 0 && name[0] == 0));
    CFileTypeRegistry::MatchBasicTypes(&doc, header);

    // The OLE2 word-processor kinds, each of which the detection reaches
    // only when no earlier type took the header.
    static CJfwFileType jfw;
    static CJtdFileType jtd;
    static CPdnFileType pdn;
    static COa3FileType oa3;
    static CFwaFileType fwa;
    for (CFileTypeBase* t : {(CFileTypeBase*)&jfw, (CFileTypeBase*)&jtd, (CFileTypeBase*)&pdn, (CFileTypeBase*)&oa3,
                             (CFileTypeBase*)&fwa}) {
        found = 0;
        t->Match(&doc, nullptr, 0, 0, header, &found, 1, name);
        Check(name[FILETYPE_NAME_BYTES] == 0x5A);
    }
    // The types no list holds, which the sector tools ask directly.
    static CMmfFileType mmf;
    static CWmvFileType wmv;
    static CSmdFileType smd;
    static CRngFileType rng;
    static CQcpFileType qcp;
    static CPmdFileType pmd;
    static COmaFileType oma;
    static CMldFileType mld;
    static CMelFileType mel;
    static CDxmFileType dxm;
    static CAuFileType au;
    static CAlsFileType als;
    static CAifFileType aif;
    static CAmcFileType amc;
    static CSplFileType spl;
    static CFlvFileType flv;
    static CEpsFileType eps;
    static CAiFileType ai;
    static CPrsFileType prs;
    for (CFileTypeBase* t : std::initializer_list<CFileTypeBase*>{&mmf, &wmv, &smd, &rng, &qcp, &pmd, &oma, &mld, &mel,
                                                                   &dxm, &au, &als, &aif, &amc, &spl, &flv, &eps, &ai,
                                                                   &prs}) {
        found = 0;
        name[0] = 0;
        t->Match(&doc, nullptr, 0, 0, header, &found, 1, name);
        Check(strlen(name) < FILETYPE_NAME_BYTES && name[FILETYPE_NAME_BYTES] == 0x5A);
    }
    int flags[3] = {};
    Check(ScanIchitaroDirectory(header, 512, &flags[0], &flags[1], &flags[2]) == 1);
    if (size > 1024)
        HasOasysDocumentStreams(data + 1);

    CEntryReader reader(&volume);
    if (reader.OpenAtCluster(doc.m_foundFileSize, 0, 0)) {
        FindZeroPaddedEnd(&reader, choice, choice & 31);
        MeasureTextRun(&doc, &reader, 0, 0, &found);
        int kind = DetectOle2DocumentKind(&reader);
        Check(kind == 0 || kind == 1 || kind == 2 || kind == 3 || kind == 6);
        COoxmlLengthFinder finder;
        finder.MeasureOoxmlLength(&reader);
        Check(finder.GetKind() == 0 || finder.GetKind() == 16 || finder.GetKind() == 32 || finder.GetKind() == 64);
    }
    doc.SetFileTypeRegistry(nullptr);
    doc.SetCustomFormats(nullptr);
    doc.m_volume = nullptr;
    return 0;
}
