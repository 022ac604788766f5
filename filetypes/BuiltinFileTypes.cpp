// The built-in recognisers: one static object per class, and the lists in
// which the registry asks them. This file alone names every recogniser.
#include "filetypes/BuiltinFileTypes.h"

#include "filetypes/123FileType.h"
#include "filetypes/3g2FileType.h"
#include "filetypes/3gpFileType.h"
#include "filetypes/AacFileType.h"
#include "filetypes/Ac3FileType.h"
#include "filetypes/AccdbFileType.h"
#include "filetypes/AiFileType.h"
#include "filetypes/AifFileType.h"
#include "filetypes/AlmFileType.h"
#include "filetypes/AlsFileType.h"
#include "filetypes/AlzFileType.h"
#include "filetypes/AmcFileType.h"
#include "filetypes/ArjFileType.h"
#include "filetypes/AsfFileType.h"
#include "filetypes/AsxFileType.h"
#include "filetypes/AuFileType.h"
#include "filetypes/AviFileType.h"
#include "filetypes/AwpFileType.h"
#include "filetypes/BiffFileType.h"
#include "filetypes/BiffOtherFileType.h"
#include "filetypes/BlockAddressFileType.h"
#include "filetypes/BmfFileType.h"
#include "filetypes/BmpFileType.h"
#include "filetypes/CFileType.h"
#include "filetypes/CabFileType.h"
#include "filetypes/CdrFileType.h"
#include "filetypes/ContactXmlFileType.h"
#include "filetypes/Cr2FileType.h"
#include "filetypes/CrwFileType.h"
#include "filetypes/DIndirectFileType.h"
#include "filetypes/DatFileType.h"
#include "filetypes/Dbf3FileType.h"
#include "filetypes/DbfFileType.h"
#include "filetypes/DbxFileType.h"
#include "filetypes/DcrFileType.h"
#include "filetypes/DngFileType.h"
#include "filetypes/DocFileType.h"
#include "filetypes/DocHeaderFileType.h"
#include "filetypes/DocxFileType.h"
#include "filetypes/DtdFileType.h"
#include "filetypes/DwgFileType.h"
#include "filetypes/DxfFileType.h"
#include "filetypes/DxmFileType.h"
#include "filetypes/EmlFileType.h"
#include "filetypes/EmlxFileType.h"
#include "filetypes/EpsFileType.h"
#include "filetypes/FlvFileType.h"
#include "filetypes/FwaFileType.h"
#include "filetypes/FwbFileType.h"
#include "filetypes/FzdFileType.h"
#include "filetypes/GdbmFileType.h"
#include "filetypes/GifFileType.h"
#include "filetypes/GulFileType.h"
#include "filetypes/GzipFileType.h"
#include "filetypes/HtmFileType.h"
#include "filetypes/HwdFileType.h"
#include "filetypes/Hwp2FileType.h"
#include "filetypes/HwpFileType.h"
#include "filetypes/IdxFileType.h"
#include "filetypes/IndexDatFileType.h"
#include "filetypes/IndirectFileType.h"
#include "filetypes/JawFileType.h"
#include "filetypes/JbwFileType.h"
#include "filetypes/JfwFileType.h"
#include "filetypes/JhdFileType.h"
#include "filetypes/JlbFileType.h"
#include "filetypes/JpgFileType.h"
#include "filetypes/JswFileType.h"
#include "filetypes/JtdFileType.h"
#include "filetypes/JtwFileType.h"
#include "filetypes/JuwFileType.h"
#include "filetypes/JxwFileType.h"
#include "filetypes/KdcFileType.h"
#include "filetypes/LnkFileType.h"
#include "filetypes/LzhFileType.h"
#include "filetypes/MaillogFileType.h"
#include "filetypes/MbxEudoraFileType.h"
#include "filetypes/MbxFileType.h"
#include "filetypes/MbxNetscapeFileType.h"
#include "filetypes/MdbFileType.h"
#include "filetypes/MelFileType.h"
#include "filetypes/MessagesFileType.h"
#include "filetypes/MidFileType.h"
#include "filetypes/MldFileType.h"
#include "filetypes/MmfFileType.h"
#include "filetypes/MosFileType.h"
#include "filetypes/MovFileType.h"
#include "filetypes/Mp3FileType.h"
#include "filetypes/Mp4FileType.h"
#include "filetypes/MpgFileType.h"
#include "filetypes/MrwFileType.h"
#include "filetypes/Na2FileType.h"
#include "filetypes/NefFileType.h"
#include "filetypes/Oa2FileType.h"
#include "filetypes/Oa3FileType.h"
#include "filetypes/OasFileType.h"
#include "filetypes/OffFileType.h"
#include "filetypes/OggFileType.h"
#include "filetypes/OmaFileType.h"
#include "filetypes/OneFileType.h"
#include "filetypes/OrfFileType.h"
#include "filetypes/PblFileType.h"
#include "filetypes/PctFileType.h"
#include "filetypes/PcxFileType.h"
#include "filetypes/PdfFileType.h"
#include "filetypes/PdnFileType.h"
#include "filetypes/PefFileType.h"
#include "filetypes/PmdFileType.h"
#include "filetypes/PngFileType.h"
#include "filetypes/PptFileType.h"
#include "filetypes/PptxFileType.h"
#include "filetypes/PrsFileType.h"
#include "filetypes/PsdFileType.h"
#include "filetypes/PspFileType.h"
#include "filetypes/PstFileType.h"
#include "filetypes/PtfFileType.h"
#include "filetypes/PubFileType.h"
#include "filetypes/QcpFileType.h"
#include "filetypes/RaFileType.h"
#include "filetypes/RafFileType.h"
#include "filetypes/RamFileType.h"
#include "filetypes/RarFileType.h"
#include "filetypes/RmFileType.h"
#include "filetypes/RmiFileType.h"
#include "filetypes/RngFileType.h"
#include "filetypes/RtfFileType.h"
#include "filetypes/ScdsFileType.h"
#include "filetypes/SecureFileType.h"
#include "filetypes/Sf2FileType.h"
#include "filetypes/SmdFileType.h"
#include "filetypes/SngFileType.h"
#include "filetypes/SplFileType.h"
#include "filetypes/Sr2FileType.h"
#include "filetypes/SrfFileType.h"
#include "filetypes/SwfFileType.h"
#include "filetypes/SxcFileType.h"
#include "filetypes/SxwFileType.h"
#include "filetypes/TIndirectFileType.h"
#include "filetypes/TarFileType.h"
#include "filetypes/TarGzFileType.h"
#include "filetypes/TazFileType.h"
#include "filetypes/TifFileType.h"
#include "filetypes/TxtFileType.h"
#include "filetypes/UrlFileType.h"
#include "filetypes/VsdFileType.h"
#include "filetypes/WabFileType.h"
#include "filetypes/WavFileType.h"
#include "filetypes/Wk4FileType.h"
#include "filetypes/WmfFileType.h"
#include "filetypes/WrkFileType.h"
#include "filetypes/X3fFileType.h"
#include "filetypes/XlsFileType.h"
#include "filetypes/XlsxFileType.h"
#include "filetypes/ZFileType.h"
#include "filetypes/ZipFileType.h"

// Every recogniser as X(class, object), in the order of construction: the
// main list's members by their main index, that list's second ".WAV" (25)
// aside, then those of the other lists only and of none.
#define MAIN_FILE_TYPES_TO_TIF(X) \
    X(CBmpFileType, g_bmp)                   /* 0 */ \
    X(CJpgFileType, g_jpg)                   /* 1 */ \
    X(CPngFileType, g_png)                   /* 2 */ \
    X(CGifFileType, g_gif)                   /* 3 */ \
    X(CPsdFileType, g_psd)                   /* 4 */ \
    X(CPcxFileType, g_pcx)                   /* 5 */ \
    X(CWmfFileType, g_wmf)                   /* 6 */ \
    X(CCrwFileType, g_crw)                   /* 7 */ \
    X(CMrwFileType, g_mrw)                   /* 8 */ \
    X(CRafFileType, g_raf)                   /* 9 */ \
    X(CNefFileType, g_nef)                   /* 10 */ \
    X(COrfFileType, g_orf)                   /* 11 */ \
    X(CWavFileType, g_wav)                   /* 12 */ \
    X(CMidFileType, g_mid)                   /* 13 */ \
    X(CMovFileType, g_mov)                   /* 14 */ \
    X(CAviFileType, g_avi)                   /* 15 */ \
    X(CMpgFileType, g_mpg)                   /* 16 */ \
    X(CDbfFileType, g_dbf)                   /* 17 */ \
    X(CHtmFileType, g_htm)                   /* 18 */ \
    X(CHwpFileType, g_hwp)                   /* 19 */ \
    X(CRtfFileType, g_rtf)                   /* 20 */ \
    X(CTarFileType, g_tar)                   /* 21 */ \
    X(CTarGzFileType, g_tarGz)               /* 22 */ \
    X(CDcrFileType, g_dcr)                   /* 23 */ \
    X(CTifFileType, g_tif)                   /* 24 */

#define MAIN_FILE_TYPES_FROM_OFF(X) \
    X(COffFileType, g_off)                   /* 26 */ \
    X(CDocxFileType, g_docx)                 /* 27 */ \
    X(CXlsxFileType, g_xlsx)                 /* 28 */ \
    X(CPptxFileType, g_pptx)                 /* 29 */ \
    X(CZipFileType, g_zip)                   /* 30 */ \
    X(CCdrFileType, g_cdr)                   /* 31 */ \
    X(CDatFileType, g_dat)                   /* 32 */ \
    X(CDbxFileType, g_dbx)                   /* 33 */ \
    X(CDwgFileType, g_dwg)                   /* 34 */ \
    X(CDxfFileType, g_dxf)                   /* 35 */ \
    X(CBmfFileType, g_bmf)                   /* 36 */ \
    X(CJxwFileType, g_jxw)                   /* 37 */ \
    X(CJswFileType, g_jsw)                   /* 38 */ \
    X(CJawFileType, g_jaw)                   /* 39 */ \
    X(CJtwFileType, g_jtw)                   /* 40 */ \
    X(CJbwFileType, g_jbw)                   /* 41 */ \
    X(CJuwFileType, g_juw)                   /* 42 */ \
    X(CLzhFileType, g_lzh)                   /* 43 */ \
    X(CMbxFileType, g_mbx)                   /* 44 */ \
    X(CAlmFileType, g_alm)                   /* 45 */ \
    X(CIdxFileType, g_idx)                   /* 46 */ \
    X(CMbxEudoraFileType, g_mbxEudora)       /* 47 */ \
    X(CMbxNetscapeFileType, g_mbxNetscape)   /* 48 */ \
    X(CMdbFileType, g_mdb)                   /* 49 */ \
    X(CAccdbFileType, g_accdb)               /* 50 */ \
    X(CMp3FileType, g_mp3)                   /* 51 */ \
    X(COa2FileType, g_oa2)                   /* 52 */ \
    X(COasFileType, g_oas)                   /* 53 */ \
    X(CRmFileType, g_rm)                     /* 54 */ \
    X(CPblFileType, g_pbl)                   /* 55 */ \
    X(CPctFileType, g_pct)                   /* 56 */ \
    X(CPdfFileType, g_pdf)                   /* 57 */ \
    X(CSf2FileType, g_sf2)                   /* 58 */ \
    X(CNa2FileType, g_na2)                   /* 59 */ \
    X(CWabFileType, g_wab)                   /* 60 */ \
    X(CWrkFileType, g_wrk)                   /* 61 */ \
    X(CBiffFileType, g_biff)                 /* 62 */ \
    X(CDocFileType, g_doc)                   /* 63 */ \
    X(CXlsFileType, g_xls)                   /* 64 */ \
    X(CPptFileType, g_ppt)                   /* 65 */ \
    X(CVsdFileType, g_vsd)                   /* 66 */ \
    X(CPubFileType, g_pub)                   /* 67 */ \
    X(CHwp2FileType, g_hwp2)                 /* 68 */ \
    X(COa3FileType, g_oa3)                   /* 69 */ \
    X(CGdbmFileType, g_gdbm)                 /* 70 */ \
    X(CGzipFileType, g_gzip)                 /* 71 */ \
    X(CArjFileType, g_arj)                   /* 72 */ \
    X(CHwdFileType, g_hwd)                   /* 73 */ \
    X(CPspFileType, g_psp)                   /* 74 */ \
    X(CGulFileType, g_gul)                   /* 75 */ \
    X(CIndexDatFileType, g_indexDat)         /* 76 */ \
    X(CUrlFileType, g_url)                   /* 77 */ \
    X(CLnkFileType, g_lnk)                   /* 78 */ \
    X(CCabFileType, g_cab)                   /* 79 */ \
    X(CAwpFileType, g_awp)                   /* 80 */ \
    X(CTazFileType, g_taz)                   /* 81 */ \
    X(CZFileType, g_z)                       /* 82 */ \
    X(CSwfFileType, g_swf)                   /* 83 */ \
    X(CJtdFileType, g_jtd)                   /* 84 */ \
    X(CJfwFileType, g_jfw)                   /* 85 */ \
    X(CBiffOtherFileType, g_biffOther)       /* 86 */ \
    X(CPstFileType, g_pst)                   /* 87 */ \
    X(CX3fFileType, g_x3f)                   /* 88 */ \
    X(CAsxFileType, g_asx)                   /* 89 */ \
    X(CAsfFileType, g_asf)                   /* 90 */ \
    X(CRaFileType, g_ra)                     /* 91 */ \
    X(CKdcFileType, g_kdc)                   /* 92 */ \
    X(CRamFileType, g_ram)                   /* 93 */ \
    X(CMp4FileType, g_mp4)                   /* 94 */ \
    X(CRarFileType, g_rar)                   /* 95 */ \
    X(CAlzFileType, g_alz)                   /* 96 */ \
    X(CEmlFileType, g_eml)                   /* 97 */ \
    X(COneFileType, g_one)                   /* 98 */ \
    X(CCr2FileType, g_cr2)                   /* 99 */ \
    X(CDngFileType, g_dng)                   /* 100 */ \
    X(CPefFileType, g_pef)                   /* 101 */ \
    X(CSrfFileType, g_srf)                   /* 102 */ \
    X(CSr2FileType, g_sr2)                   /* 103 */ \
    X(C3gpFileType, g_type3gp)               /* 104 */ \
    X(C3g2FileType, g_type3g2)               /* 105 */ \
    X(COggFileType, g_ogg)                   /* 106 */ \
    X(CRmiFileType, g_rmi)                   /* 107 */ \
    X(CSngFileType, g_sng)                   /* 108 */ \
    X(CMosFileType, g_mos)                   /* 109 */ \
    X(CAacFileType, g_aac)                   /* 110 */ \
    X(CAc3FileType, g_ac3)                   /* 111 */ \
    X(CDtdFileType, g_dtd)                   /* 112 */ \
    X(CContactXmlFileType, g_contactXml)     /* 113 */ \
    X(CFwbFileType, g_fwb)                   /* 114 */ \
    X(CFzdFileType, g_fzd)                   /* 115 */ \
    X(C123FileType, g_type123)               /* 116 */ \
    X(CWk4FileType, g_wk4)                   /* 117 */ \
    X(CSxwFileType, g_sxw)                   /* 118 */ \
    X(CSxcFileType, g_sxc)                   /* 119 */ \
    X(CPdnFileType, g_pdn)                   /* 120 */ \
    X(CJhdFileType, g_jhd)                   /* 121 */ \
    X(CJlbFileType, g_jlb)                   /* 122 */ \
    X(CFwaFileType, g_fwa)                   /* 123 */ \
    X(CEmlxFileType, g_emlx)                 /* 124 */ \
    X(CPtfFileType, g_ptf)                   /* 125 */ \
    X(CScdsFileType, g_scds)                 /* 126 */

// Header tests that stand only in the basic list (two), one that stands only
// in the media list, then those in no list.
#define OTHER_FILE_TYPES(X) \
    X(CDbf3FileType, g_dbf3) \
    X(CDocHeaderFileType, g_docHeader) \
    X(CMmfFileType, g_mmf) \
    X(CCFileType, g_c) \
    X(CTxtFileType, g_txt) \
    X(CBlockAddressFileType, g_blockAddress) \
    X(CIndirectFileType, g_indirect) \
    X(CDIndirectFileType, g_dIndirect) \
    X(CTIndirectFileType, g_tIndirect) \
    X(CMessagesFileType, g_messages) \
    X(CMaillogFileType, g_maillog) \
    X(CSecureFileType, g_secure) \
    X(CPrsFileType, g_prs) \
    X(CAiFileType, g_ai) \
    X(CEpsFileType, g_eps) \
    X(CFlvFileType, g_flv) \
    X(CSplFileType, g_spl) \
    X(CAmcFileType, g_amc) \
    X(CAifFileType, g_aif) \
    X(CAlsFileType, g_als) \
    X(CAuFileType, g_au) \
    X(CDxmFileType, g_dxm) \
    X(CMelFileType, g_mel) \
    X(CMldFileType, g_mld) \
    X(COmaFileType, g_oma) \
    X(CPmdFileType, g_pmd) \
    X(CQcpFileType, g_qcp) \
    X(CRngFileType, g_rng) \
    X(CSmdFileType, g_smd)

#define DEFINE_FILE_TYPE(type, object) type object;
#define FILE_TYPE_ADDRESS(type, object) &object,

namespace {

MAIN_FILE_TYPES_TO_TIF(DEFINE_FILE_TYPE)
MAIN_FILE_TYPES_FROM_OFF(DEFINE_FILE_TYPE)
OTHER_FILE_TYPES(DEFINE_FILE_TYPE)

} // namespace

CFileTypeBase* const g_mainFileTypes[MAIN_FILETYPE_COUNT + 1] = {
    MAIN_FILE_TYPES_TO_TIF(FILE_TYPE_ADDRESS)
    &g_wav, // 25, the object of 12 again
    MAIN_FILE_TYPES_FROM_OFF(FILE_TYPE_ADDRESS)
    nullptr,
};

CFileTypeBase* const g_emailFileTypes[EMAIL_FILETYPE_COUNT + 1] = {
    &g_mbx,                    // 0
    &g_dbx,                    // 1
    &g_mbxNetscape,            // 2
    &g_mbxEudora,              // 3
    &g_alm,                    // 4
    &g_pst,                    // 5
    &g_bmf,                    // 6
    &g_eml,                    // 7
    &g_emlx,                   // 8
    nullptr,
};

CFileTypeBase* const g_basicFileTypes[BASIC_FILETYPE_COUNT + 1] = {
    &g_avi,                    // 0
    &g_bmp,                    // 1
    &g_dbf3,                   // 2
    &g_gif,                    // 3
    &g_hwp,                    // 4
    &g_jpg,                    // 5
    &g_rtf,                    // 6
    &g_tar,                    // 7
    &g_tarGz,                  // 8
    &g_wav,                    // 9
    &g_zip,                    // 10
    &g_cdr,                    // 11
    &g_dat,                    // 12
    &g_dbx,                    // 13
    &g_dwg,                    // 14
    &g_dxf,                    // 15
    &g_jxw,                    // 16
    &g_jsw,                    // 17
    &g_jaw,                    // 18
    &g_jtw,                    // 19
    &g_jbw,                    // 20
    &g_juw,                    // 21
    &g_lzh,                    // 22
    &g_mbxEudora,              // 23
    &g_mdb,                    // 24
    &g_accdb,                  // 25
    &g_oa2,                    // 26
    &g_pbl,                    // 27
    &g_pct,                    // 28
    &g_sf2,                    // 29
    &g_wab,                    // 30
    &g_na2,                    // 31
    &g_wrk,                    // 32
    &g_docHeader,              // 33
    &g_gdbm,                   // 34
    &g_gzip,                   // 35
    &g_hwd,                    // 36
    nullptr,
};

CFileTypeBase* const g_mediaFileTypes[MEDIA_FILETYPE_COUNT + 1] = {
    &g_bmp,                    // 0
    &g_jpg,                    // 1
    &g_png,                    // 2
    &g_gif,                    // 3
    &g_wmf,                    // 4
    &g_wav,                    // 5
    &g_mid,                    // 6
    &g_mov,                    // 7
    &g_avi,                    // 8
    &g_mpg,                    // 9
    &g_wav,                    // 10
    &g_mp3,                    // 11
    &g_mmf,                    // 12
    &g_mp4,                    // 13
    nullptr,
};

CFileTypeBase* const g_allFileTypes[BUILTIN_OBJECT_COUNT + 1] = {
    MAIN_FILE_TYPES_TO_TIF(FILE_TYPE_ADDRESS)
    MAIN_FILE_TYPES_FROM_OFF(FILE_TYPE_ADDRESS)
    OTHER_FILE_TYPES(FILE_TYPE_ADDRESS)
    nullptr,
};

CFileTypeBase& GetIndexDatFileType()
{
    return g_indexDat;
}
