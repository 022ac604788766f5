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

namespace {

// Members of the main list, in its order.
CBmpFileType g_bmp;
CJpgFileType g_jpg;
CPngFileType g_png;
CGifFileType g_gif;
CPsdFileType g_psd;
CPcxFileType g_pcx;
CWmfFileType g_wmf;
CCrwFileType g_crw;
CMrwFileType g_mrw;
CRafFileType g_raf;
CNefFileType g_nef;
COrfFileType g_orf;
CWavFileType g_wav;
CMidFileType g_mid;
CMovFileType g_mov;
CAviFileType g_avi;
CMpgFileType g_mpg;
CDbfFileType g_dbf;
CHtmFileType g_htm;
CHwpFileType g_hwp;
CRtfFileType g_rtf;
CTarFileType g_tar;
CTarGzFileType g_tarGz;
CDcrFileType g_dcr;
CTifFileType g_tif;
COffFileType g_off;
CDocxFileType g_docx;
CXlsxFileType g_xlsx;
CPptxFileType g_pptx;
CZipFileType g_zip;
CCdrFileType g_cdr;
CDatFileType g_dat;
CDbxFileType g_dbx;
CDwgFileType g_dwg;
CDxfFileType g_dxf;
CBmfFileType g_bmf;
CJxwFileType g_jxw;
CJswFileType g_jsw;
CJawFileType g_jaw;
CJtwFileType g_jtw;
CJbwFileType g_jbw;
CJuwFileType g_juw;
CLzhFileType g_lzh;
CMbxFileType g_mbx;
CAlmFileType g_alm;
CIdxFileType g_idx;
CMbxEudoraFileType g_mbxEudora;
CMbxNetscapeFileType g_mbxNetscape;
CMdbFileType g_mdb;
CAccdbFileType g_accdb;
CMp3FileType g_mp3;
COa2FileType g_oa2;
COasFileType g_oas;
CRmFileType g_rm;
CPblFileType g_pbl;
CPctFileType g_pct;
CPdfFileType g_pdf;
CSf2FileType g_sf2;
CNa2FileType g_na2;
CWabFileType g_wab;
CWrkFileType g_wrk;
CBiffFileType g_biff;
CDocFileType g_doc;
CXlsFileType g_xls;
CPptFileType g_ppt;
CVsdFileType g_vsd;
CPubFileType g_pub;
CHwp2FileType g_hwp2;
COa3FileType g_oa3;
CGdbmFileType g_gdbm;
CGzipFileType g_gzip;
CArjFileType g_arj;
CHwdFileType g_hwd;
CPspFileType g_psp;
CGulFileType g_gul;
CIndexDatFileType g_indexDat;
CUrlFileType g_url;
CLnkFileType g_lnk;
CCabFileType g_cab;
CAwpFileType g_awp;
CTazFileType g_taz;
CZFileType g_z;
CSwfFileType g_swf;
CJtdFileType g_jtd;
CJfwFileType g_jfw;
CBiffOtherFileType g_biffOther;
CPstFileType g_pst;
CX3fFileType g_x3f;
CAsxFileType g_asx;
CAsfFileType g_asf;
CRaFileType g_ra;
CKdcFileType g_kdc;
CRamFileType g_ram;
CMp4FileType g_mp4;
CRarFileType g_rar;
CAlzFileType g_alz;
CEmlFileType g_eml;
COneFileType g_one;
CCr2FileType g_cr2;
CDngFileType g_dng;
CPefFileType g_pef;
CSrfFileType g_srf;
CSr2FileType g_sr2;
C3gpFileType g_type3gp;
C3g2FileType g_type3g2;
COggFileType g_ogg;
CRmiFileType g_rmi;
CSngFileType g_sng;
CMosFileType g_mos;
CAacFileType g_aac;
CAc3FileType g_ac3;
CDtdFileType g_dtd;
CContactXmlFileType g_contactXml;
CFwbFileType g_fwb;
CFzdFileType g_fzd;
C123FileType g_type123;
CWk4FileType g_wk4;
CSxwFileType g_sxw;
CSxcFileType g_sxc;
CPdnFileType g_pdn;
CJhdFileType g_jhd;
CJlbFileType g_jlb;
CFwaFileType g_fwa;
CEmlxFileType g_emlx;
CPtfFileType g_ptf;
CScdsFileType g_scds;

// Header tests that stand only in the basic list.
CDbf3FileType g_dbf3;
CDocHeaderFileType g_docHeader;

// Stands only in the media list.
CMmfFileType g_mmf;

// In no list.
CCFileType g_c;
CTxtFileType g_txt;
CBlockAddressFileType g_blockAddress;
CIndirectFileType g_indirect;
CDIndirectFileType g_dIndirect;
CTIndirectFileType g_tIndirect;
CMessagesFileType g_messages;
CMaillogFileType g_maillog;
CSecureFileType g_secure;
CPrsFileType g_prs;
CAiFileType g_ai;
CEpsFileType g_eps;
CFlvFileType g_flv;
CSplFileType g_spl;
CAmcFileType g_amc;
CAifFileType g_aif;
CAlsFileType g_als;
CAuFileType g_au;
CDxmFileType g_dxm;
CMelFileType g_mel;
CMldFileType g_mld;
COmaFileType g_oma;
CPmdFileType g_pmd;
CQcpFileType g_qcp;
CRngFileType g_rng;
CSmdFileType g_smd;

} // namespace

CFileTypeBase* const g_mainFileTypes[MAIN_FILETYPE_COUNT + 1] = {
    &g_bmp,                    // 0
    &g_jpg,                    // 1
    &g_png,                    // 2
    &g_gif,                    // 3
    &g_psd,                    // 4
    &g_pcx,                    // 5
    &g_wmf,                    // 6
    &g_crw,                    // 7
    &g_mrw,                    // 8
    &g_raf,                    // 9
    &g_nef,                    // 10
    &g_orf,                    // 11
    &g_wav,                    // 12
    &g_mid,                    // 13
    &g_mov,                    // 14
    &g_avi,                    // 15
    &g_mpg,                    // 16
    &g_dbf,                    // 17
    &g_htm,                    // 18
    &g_hwp,                    // 19
    &g_rtf,                    // 20
    &g_tar,                    // 21
    &g_tarGz,                  // 22
    &g_dcr,                    // 23
    &g_tif,                    // 24
    &g_wav,                    // 25, the object of 12 again
    &g_off,                    // 26
    &g_docx,                   // 27
    &g_xlsx,                   // 28
    &g_pptx,                   // 29
    &g_zip,                    // 30
    &g_cdr,                    // 31
    &g_dat,                    // 32
    &g_dbx,                    // 33
    &g_dwg,                    // 34
    &g_dxf,                    // 35
    &g_bmf,                    // 36
    &g_jxw,                    // 37
    &g_jsw,                    // 38
    &g_jaw,                    // 39
    &g_jtw,                    // 40
    &g_jbw,                    // 41
    &g_juw,                    // 42
    &g_lzh,                    // 43
    &g_mbx,                    // 44
    &g_alm,                    // 45
    &g_idx,                    // 46
    &g_mbxEudora,              // 47
    &g_mbxNetscape,            // 48
    &g_mdb,                    // 49
    &g_accdb,                  // 50
    &g_mp3,                    // 51
    &g_oa2,                    // 52
    &g_oas,                    // 53
    &g_rm,                     // 54
    &g_pbl,                    // 55
    &g_pct,                    // 56
    &g_pdf,                    // 57
    &g_sf2,                    // 58
    &g_na2,                    // 59
    &g_wab,                    // 60
    &g_wrk,                    // 61
    &g_biff,                   // 62
    &g_doc,                    // 63
    &g_xls,                    // 64
    &g_ppt,                    // 65
    &g_vsd,                    // 66
    &g_pub,                    // 67
    &g_hwp2,                   // 68
    &g_oa3,                    // 69
    &g_gdbm,                   // 70
    &g_gzip,                   // 71
    &g_arj,                    // 72
    &g_hwd,                    // 73
    &g_psp,                    // 74
    &g_gul,                    // 75
    &g_indexDat,               // 76
    &g_url,                    // 77
    &g_lnk,                    // 78
    &g_cab,                    // 79
    &g_awp,                    // 80
    &g_taz,                    // 81
    &g_z,                      // 82
    &g_swf,                    // 83
    &g_jtd,                    // 84
    &g_jfw,                    // 85
    &g_biffOther,              // 86
    &g_pst,                    // 87
    &g_x3f,                    // 88
    &g_asx,                    // 89
    &g_asf,                    // 90
    &g_ra,                     // 91
    &g_kdc,                    // 92
    &g_ram,                    // 93
    &g_mp4,                    // 94
    &g_rar,                    // 95
    &g_alz,                    // 96
    &g_eml,                    // 97
    &g_one,                    // 98
    &g_cr2,                    // 99
    &g_dng,                    // 100
    &g_pef,                    // 101
    &g_srf,                    // 102
    &g_sr2,                    // 103
    &g_type3gp,                // 104
    &g_type3g2,                // 105
    &g_ogg,                    // 106
    &g_rmi,                    // 107
    &g_sng,                    // 108
    &g_mos,                    // 109
    &g_aac,                    // 110
    &g_ac3,                    // 111
    &g_dtd,                    // 112
    &g_contactXml,             // 113
    &g_fwb,                    // 114
    &g_fzd,                    // 115
    &g_type123,                // 116
    &g_wk4,                    // 117
    &g_sxw,                    // 118
    &g_sxc,                    // 119
    &g_pdn,                    // 120
    &g_jhd,                    // 121
    &g_jlb,                    // 122
    &g_fwa,                    // 123
    &g_emlx,                   // 124
    &g_ptf,                    // 125
    &g_scds,                   // 126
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
    &g_bmp,                    // 0
    &g_jpg,                    // 1
    &g_png,                    // 2
    &g_gif,                    // 3
    &g_psd,                    // 4
    &g_pcx,                    // 5
    &g_wmf,                    // 6
    &g_crw,                    // 7
    &g_mrw,                    // 8
    &g_raf,                    // 9
    &g_nef,                    // 10
    &g_orf,                    // 11
    &g_wav,                    // 12
    &g_mid,                    // 13
    &g_mov,                    // 14
    &g_avi,                    // 15
    &g_mpg,                    // 16
    &g_dbf,                    // 17
    &g_htm,                    // 18
    &g_hwp,                    // 19
    &g_rtf,                    // 20
    &g_tar,                    // 21
    &g_tarGz,                  // 22
    &g_dcr,                    // 23
    &g_tif,                    // 24
    &g_off,                    // 25
    &g_docx,                   // 26
    &g_xlsx,                   // 27
    &g_pptx,                   // 28
    &g_zip,                    // 29
    &g_cdr,                    // 30
    &g_dat,                    // 31
    &g_dbx,                    // 32
    &g_dwg,                    // 33
    &g_dxf,                    // 34
    &g_bmf,                    // 35
    &g_jxw,                    // 36
    &g_jsw,                    // 37
    &g_jaw,                    // 38
    &g_jtw,                    // 39
    &g_jbw,                    // 40
    &g_juw,                    // 41
    &g_lzh,                    // 42
    &g_mbx,                    // 43
    &g_alm,                    // 44
    &g_idx,                    // 45
    &g_mbxEudora,              // 46
    &g_mbxNetscape,            // 47
    &g_mdb,                    // 48
    &g_accdb,                  // 49
    &g_mp3,                    // 50
    &g_oa2,                    // 51
    &g_oas,                    // 52
    &g_rm,                     // 53
    &g_pbl,                    // 54
    &g_pct,                    // 55
    &g_pdf,                    // 56
    &g_sf2,                    // 57
    &g_na2,                    // 58
    &g_wab,                    // 59
    &g_wrk,                    // 60
    &g_biff,                   // 61
    &g_doc,                    // 62
    &g_xls,                    // 63
    &g_ppt,                    // 64
    &g_vsd,                    // 65
    &g_pub,                    // 66
    &g_hwp2,                   // 67
    &g_oa3,                    // 68
    &g_gdbm,                   // 69
    &g_gzip,                   // 70
    &g_arj,                    // 71
    &g_hwd,                    // 72
    &g_psp,                    // 73
    &g_gul,                    // 74
    &g_indexDat,               // 75
    &g_url,                    // 76
    &g_lnk,                    // 77
    &g_cab,                    // 78
    &g_awp,                    // 79
    &g_taz,                    // 80
    &g_z,                      // 81
    &g_swf,                    // 82
    &g_jtd,                    // 83
    &g_jfw,                    // 84
    &g_biffOther,              // 85
    &g_pst,                    // 86
    &g_x3f,                    // 87
    &g_asx,                    // 88
    &g_asf,                    // 89
    &g_ra,                     // 90
    &g_kdc,                    // 91
    &g_ram,                    // 92
    &g_mp4,                    // 93
    &g_rar,                    // 94
    &g_alz,                    // 95
    &g_eml,                    // 96
    &g_one,                    // 97
    &g_cr2,                    // 98
    &g_dng,                    // 99
    &g_pef,                    // 100
    &g_srf,                    // 101
    &g_sr2,                    // 102
    &g_type3gp,                // 103
    &g_type3g2,                // 104
    &g_ogg,                    // 105
    &g_rmi,                    // 106
    &g_sng,                    // 107
    &g_mos,                    // 108
    &g_aac,                    // 109
    &g_ac3,                    // 110
    &g_dtd,                    // 111
    &g_contactXml,             // 112
    &g_fwb,                    // 113
    &g_fzd,                    // 114
    &g_type123,                // 115
    &g_wk4,                    // 116
    &g_sxw,                    // 117
    &g_sxc,                    // 118
    &g_pdn,                    // 119
    &g_jhd,                    // 120
    &g_jlb,                    // 121
    &g_fwa,                    // 122
    &g_emlx,                   // 123
    &g_ptf,                    // 124
    &g_scds,                   // 125
    &g_dbf3,                   // 126
    &g_docHeader,              // 127
    &g_mmf,                    // 128
    &g_c,                      // 129
    &g_txt,                    // 130
    &g_blockAddress,           // 131
    &g_indirect,               // 132
    &g_dIndirect,              // 133
    &g_tIndirect,              // 134
    &g_messages,               // 135
    &g_maillog,                // 136
    &g_secure,                 // 137
    &g_prs,                    // 138
    &g_ai,                     // 139
    &g_eps,                    // 140
    &g_flv,                    // 141
    &g_spl,                    // 142
    &g_amc,                    // 143
    &g_aif,                    // 144
    &g_als,                    // 145
    &g_au,                     // 146
    &g_dxm,                    // 147
    &g_mel,                    // 148
    &g_mld,                    // 149
    &g_oma,                    // 150
    &g_pmd,                    // 151
    &g_qcp,                    // 152
    &g_rng,                    // 153
    &g_smd,                    // 154
    nullptr,
};

CFileTypeBase& GetIndexDatFileType()
{
    return g_indexDat;
}
