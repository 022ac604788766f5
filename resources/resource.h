// Resource ids of the program, shared by the resource source and the code.
// Ids that had to move off a number already taken by another resource of the
// same type are marked "moved": the code uses the names, never the numbers.
#pragma once

// ---- application ----
#define IDR_MAINFRAME 128
#define AFX_IDS_APP_TITLE 0xE000

// ---- dialog templates ----
#define IDD_SKIN_MESSAGE 102
#define IDD_SOURCE_DRIVE 130
#define IDD_RECOVER_DEST 147
#define IDD_UNIX_LABEL_SCAN 149
#define IDD_PARTITION_CHOICE 150
#define IDD_FOLDER_OVERWRITE 163
#define IDD_WIZARD_FRAME 164
#define IDD_SPLASH 166
#define IDD_FILE_OVERWRITE 175
#define IDD_BACKUP_CHILD 195
#define IDD_REMOTE_AGENT 217
#define IDD_FILE_FILTER 242
#define IDD_COUNT_OPTIONS 260
#define IDD_FOLDER_SELECT 299
#define IDD_OPEN_CFL_CHILD 301
#define IDD_FOLDER_CREATE 430
#define IDD_RECOVER_PROGRESS 440
#define IDD_HISTORY_FILTER 441
#define IDD_HISTORY_COLUMNS 442
// 440 is taken by the file recovery dialog: the include-pattern dialog of
// the history viewer has the next free number.
#define IDD_HISTORY_INCLUDE 443
#define IDD_HISTORY_VIEWER 432
// The history viewer's menu bar and the Messenger log window have free numbers.
#define IDR_MENU_HISTORY 444
#define IDD_MESSENGER_LOG 445
#define IDD_ADVANCED_CONFIRM 689
#define IDD_SAVE_FOLDER 697
#define IDD_RENAME_FILE 2046
// Wizard pages.
#define IDD_PAGE_MAIN_MENU 141
#define IDD_PAGE_RECOVER_MENU 178
#define IDD_PAGE_MAIL_CLIENT 215
#define IDD_PAGE_OFFICE_KIND 216
#define IDD_PAGE_DRIVE_SELECT 229
#define IDD_PAGE_SCAN_PROGRESS 230
#define IDD_PAGE_FILE_RESULT 231
#define IDD_PAGE_FAT_SCAN 238
#define IDD_PAGE_OFFICE_FILES 243
#define IDD_PAGE_MAIL_FOLDER 244
#define IDD_PAGE_MAIL_STORES 248
#define IDD_PAGE_LOST_SOURCE 251
#define IDD_PAGE_LOST_RESULT 255
#define IDD_PAGE_LOST_DRIVES 256
#define IDD_PAGE_PARTITIONS 257
#define IDD_PAGE_SUPPORT 717
#define IDD_PAGE_PARTITION_SCAN 721
// moved: 216 is the Office kind page.
#define IDD_LIST_FILL_PROGRESS 3020
// moved: 229 is the drive page.
#define IDD_PATH_PROGRESS 3021

// ---- bitmaps (U up, D down, F hover, X disabled) ----
#define IDB_WIZARD_BACKGROUND 137
#define IDB_HELP_U 159
#define IDB_HELP_D 157
#define IDB_HELP_F 158
#define IDB_LOGO_U 156
#define IDB_LOGO_D 154
#define IDB_LOGO_F 155
#define IDB_BACK_U 181
#define IDB_BACK_D 179
#define IDB_BACK_F 180
#define IDB_REC_DELLSTFILES_U 140
#define IDB_REC_DELLSTFILES_D 138
#define IDB_REC_DELLSTFILES_F 139
#define IDB_REC_OFFFILEREPAIR_U 177
#define IDB_REC_OFFFILEREPAIR_D 175
#define IDB_REC_OFFFILEREPAIR_F 176
#define IDB_REC_DELEMAIL_U 144
#define IDB_REC_DELEMAIL_D 142
#define IDB_REC_DELEMAIL_F 143
#define IDB_REC_ADVDATARECVRY_U 150
#define IDB_REC_ADVDATARECVRY_D 148
#define IDB_REC_ADVDATARECVRY_F 149
#define IDB_REC_ABOUT_U 752
#define IDB_REC_ABOUT_D 750
#define IDB_REC_ABOUT_F 751
#define IDB_EXIT_U 162
#define IDB_EXIT_D 160
#define IDB_EXIT_F 161
// moved: 167 is the splash picture.
#define IDB_REC_DELFILES_U 3001
#define IDB_REC_DELFILES_D 165
#define IDB_REC_DELFILES_F 166
#define IDB_REC_RECNTDELFILES_U 3002
#define IDB_REC_RECNTDELFILES_D 3003
#define IDB_REC_RECNTDELFILES_F 3004
#define IDB_REC_LOSTDATA_U 174
#define IDB_REC_LOSTDATA_D 172
#define IDB_REC_LOSTDATA_F 173
// The main menu's lost-drive button (1004); 177/175/176 are the recover menu's Office files.
#define IDB_REC_LOSTDRIVE_U 3006
#define IDB_REC_LOSTDRIVE_D 3007
#define IDB_REC_LOSTDRIVE_F 3008
#define IDB_OUTEXP5_6_U 755
#define IDB_OUTEXP5_6_D 753
#define IDB_OUTEXP5_6_F 754
#define IDB_OUTLOOK_U 254
#define IDB_OUTLOOK_D 252
#define IDB_OUTLOOK_F 253
#define IDB_NETSCAPE_U 211
#define IDB_NETSCAPE_D 209
#define IDB_NETSCAPE_F 210
#define IDB_EUDORA_U 214
#define IDB_EUDORA_D 212
#define IDB_EUDORA_F 213
#define IDB_OUTEXP4_U 758
#define IDB_OUTEXP4_D 756
#define IDB_OUTEXP4_F 757
#define IDB_MSWORD_U 219
#define IDB_MSWORD_D 217
#define IDB_MSWORD_F 218
#define IDB_MSEXCEL_U 222
#define IDB_MSEXCEL_D 220
#define IDB_MSEXCEL_F 221
#define IDB_MSPOWERPOINT_U 225
#define IDB_MSPOWERPOINT_D 223
#define IDB_MSPOWERPOINT_F 224
#define IDB_MSACCESS_U 739
#define IDB_MSACCESS_D 741
#define IDB_MSACCESS_F 740
#define IDB_SCAN_U 228
#define IDB_SCAN_D 226
#define IDB_SCAN_F 227
#define IDB_SCAN_X 693
#define IDB_NEXT_U 196
#define IDB_NEXT_D 194
#define IDB_NEXT_F 195
#define IDB_NEXT_X 690
#define IDB_CANCEL_U 184
#define IDB_CANCEL_D 182
#define IDB_CANCEL_F 183
#define IDB_DONE_U 187
#define IDB_DONE_D 185
#define IDB_DONE_F 186
#define IDB_PREVIEW_U 260
#define IDB_PREVIEW_D 258
#define IDB_PREVIEW_F 259
#define IDB_PREVIEW_X 691
#define IDB_RECOVER_U 234
#define IDB_RECOVER_D 232
#define IDB_RECOVER_F 233
#define IDB_RECOVER_X 695
#define IDB_FILTER_U 237
#define IDB_FILTER_D 235
#define IDB_FILTER_F 236
#define IDB_REPAIR_U 202
#define IDB_REPAIR_D 200
#define IDB_REPAIR_F 201
#define IDB_REPAIR_X 694
#define IDB_EXPLORER_U 247
#define IDB_EXPLORER_D 245
#define IDB_EXPLORER_F 246
#define IDB_DIALOG_BUTTON_U 129
#define IDB_DIALOG_BUTTON_D 131
#define IDB_DIALOG_BUTTON_F 130
#define IDB_MAIN_PICTURE_1 720
#define IDB_MAIN_PICTURE_2 724
#define IDB_SUPPORT_PICTURE 722
#define IDB_SPLASH 167
#define IDB_SCAN_ANIMATION_FIRST 762
#define IDB_SCAN_ANIMATION_LAST 769
#define IDB_NEW_FOLDER_U 193
#define IDB_NEW_FOLDER_D 191
#define IDB_BACKUP_BROWSE_U 193
// moved: 194 is the Next button's down bitmap.
#define IDB_BACKUP_BROWSE_D 3005
#define IDB_CHECK_IMAGES 591
#define IDB_THUMB_BMP 480
#define IDB_THUMB_JPEG 481
#define IDB_THUMB_TIFF 482
#define IDB_THUMB_AVI 483
#define IDB_THUMB_MOV 484
#define IDB_THUMB_MPEG 485
#define IDB_THUMB_MIDI 487
#define IDB_THUMB_MP3 488
#define IDB_THUMB_WAV 489
#define IDB_THUMB_PNG 490
#define IDB_THUMB_PSD 491
#define IDB_THUMB_WMF 492
#define IDB_THUMB_RAW 493
#define IDB_THUMB_GIF 494
#define IDB_THUMB_PCX 495
#define IDB_THUMB_FOLDER 496
#define IDB_THUMB_OTHER 497
#define IDB_ADVANCED_TOOLBAR 499 // button strip of the advanced window
#define IDB_MAIL_TOOLBAR 2037 // e-mail recovery toolbar: normal and hot images, then disabled ones
#define IDB_MAIL_TOOLBAR_DISABLED 2038
#define IDB_TOOLBAR_PATTERN 498 // toolbar background pattern of the hot toolbar (none built in)
#define IDB_THEMED_BUTTON 457

// ---- icons (groups) ----
#define IDI_APPLICATION_ICON 128
#define IDI_DRIVE_REMOVABLE 133
#define IDI_DRIVE_FIXED 134
#define IDI_DRIVE_CDROM 421
#define IDI_DRIVE_RAM 422
#define IDI_FOLDER_CLOSED 136
#define IDI_FOLDER_OPEN 137
#define IDI_LOST_ROOT 138
#define IDI_FOLDER 142
#define IDI_NET_PRINTER 316
#define IDI_NET_DOMAIN 317
#define IDI_NET_SERVER 318
#define IDI_NETWORK 319
#define IDI_NET_SHARE 321
#define IDI_ASK_FOLDER_OVERWRITE 164
#define IDI_ASK_FILE_OVERWRITE 176
#define IDI_NO_FAT 198
#define IDI_FAT_COPY_FITS 200
#define IDI_NEW_FOLDER 239
#define IDI_OK 240
#define IDI_CANCEL 241
#define IDI_BUTTON_725 725
#define IDI_BUTTON_726 726
#define IDI_BUTTON_736 736
#define IDI_LIST_140 140
#define IDI_LIST_144 144
#define IDI_LIST_145 145
#define IDI_LIST_147_FILE 147
#define IDI_LIST_148 148
#define IDI_LIST_162 162
#define IDI_LIST_170 170
#define IDI_CHAIN_178 178
#define IDI_CHAIN_201 201
#define IDI_CHAIN_203 203
#define IDI_CHAIN_206 206
#define IDI_CHAIN_209 209
#define IDI_MAIL_289 289
#define IDB_MAIL_LIST_IMAGES 760 // the e-mail list's images (0: attachment clip)
#define IDI_MAIL_FOLDER_2039 2039 // e-mail tree: item, item selected, folder selected, folder
#define IDI_MAIL_FOLDER_2040 2040
#define IDI_MAIL_FOLDER_2041 2041
#define IDI_MAIL_FOLDER_2042 2042
#define IDI_MAIL_291 291
#define IDI_MAIL_293 293
#define IDI_MAIL_323 323
#define IDI_ADDRESS_BOOK 343
#define IDI_HISTORY_COLLAPSED 447
#define IDI_HISTORY_EXPANDED 448

// ---- cursors ----
#define IDC_HAND_LINK 3030

// ---- sounds and page texts ----
#define IDW_BUTTON_PRESS 132
#define IDW_BUTTON_ENTER 136
#define IDR_RTF_FILE_RECOVERY 698
#define IDR_RTF_MAIL_RECOVERY 699
#define IDR_RTF_ADVANCED 701
#define IDR_RTF_ABOUT 702
#define IDR_RTF_EXIT 703
#define IDR_RTF_POINT_AT_BUTTON 704
#define IDR_RTF_CHOOSE_DRIVE 705
#define IDR_RTF_LOST_DATA 706
#define IDR_RTF_DRIVE_NOT_RECOGNISED 707
#define IDR_RTF_RECENTLY_DELETED 708
#define IDR_RTF_RECYCLE_BIN 709
#define IDR_RTF_MAIL_CLIENT 710
#define IDR_RTF_OFFICE_KIND 711
#define IDR_RTF_OUTLOOK 712
#define IDR_RTF_THUNDERBIRD 713
#define IDR_RTF_OUTLOOK_EXPRESS 715
#define IDR_RTF_EUDORA 716
#define IDR_RTF_LOST_DRIVES 718
#define IDR_RTF_PARTITIONS 719
#define IDR_RTF_LOST_SOURCE 733
#define IDR_RTF_CHOOSE_DRIVE_RECENT 734
#define IDR_RTF_BECKY 759
#define IDR_RTF_OFFICE_FILES 3009

// ---- menus ----
#define IDR_MENU_MAIL_KIND 302
#define IDR_MENU_LIST_POPUP 429
#define IDR_MENU_ADVANCED 431 // menu bar of the advanced window
#define IDR_MENU_SECTOR_PANE 189 // context menus of the sector editor panes
#define IDR_MENU_EMAIL_RECOVER 2036 // menu bar and toolbar of the stand-alone e-mail recovery dialog
#define IDR_MENU_MAIL_ATTACHMENTS 2045 // context menus of the e-mail screen's list
#define IDR_MENU_MAIL_MESSAGES 2054

// ---- spine ----
// Pages of the mail and database tasks (their own pages replace the stand-ins).
#define IDD_PAGE_MAIL_SCAN 249
#define IDD_PAGE_MAIL_RESULT 250
// The mail result page on its second template.
#define IDD_PAGE_MAIL_RESULT_ALT 761
#define IDD_PAGE_DB_SCAN 737
#define IDD_PAGE_DB_REPAIR 738

// ---- lists ----
#define IDD_PARTITION_LIST 286

// ---- menus (notice) ----
// A plain notice the wizard does not show.
#define IDD_PLAIN_NOTICE 165

// ---- recover ----
#define IDD_FAT_COPY_CHOICE 199

// ---- results ----
#define IDD_PREVIEWER 298
#define IDD_FILE_HEX_VIEW 169   // tool windows of the list view (stand-ins until the sector tools land)
#define IDD_CLUSTER_HEX 227     // the cluster hex window
#define IDD_SECTOR_COMPARE 306
#define IDD_CLUSTER_COMPARE 313 // the cluster range compare window
#define IDD_EMAIL_RECOVER 266 // the stand-alone e-mail recovery dialog
#define IDD_MESSAGE_VIEW 295        // the message viewer and its two pages
#define IDD_EMAIL_VIEW_GENERAL 296
#define IDD_EMAIL_VIEW_ORIGINAL 297

// ---- sector save ----
#define IDD_SECTOR_SAVE_PROGRESS 202
#define IDD_NUMBER_ENTRY 259

// ---- sector editor's small value dialogs ----
#define IDD_SPIN_VALUE 258
#define IDD_OFFSET_RANGE 263
#define IDD_VALUE_ENTRY_UNIX 264
#define IDD_VALUE_ENTRY 265
#define IDD_SECTOR_SAVE 228

// ---- sector search, find dialogs, wait animation ----
#define IDD_SECTOR_SEARCH 226
#define IDI_SEARCH_ENTRY 246 // the negated entries of the search list
#define IDD_ANIMATE_PROGRESS 247
#define IDR_WAIT_ANIMATION 248 // a bitmap of square frames
#define IDD_FIND_ENTRY 461
#define IDD_FIND_DATA 454

// ---- file wiping ----
#define IDD_WIPE_METHOD 278
#define IDB_WIPE_BLOCK 280
#define IDB_WIPE_GAUGE 281
#define IDB_WIPE_HEAVY 282
#define IDB_WIPE_LIGHT 283

// ---- backup and deletion log ----
#define IDD_BACKUP_WRITE 191
#define IDD_DETECTION_FILE 421
// The log import's own number: 244 is the mail folder page.
#define IDD_LOG_IMPORT 3022
#define IDD_OFFICE_REPAIR 688
#define IDD_OFFICE_REPAIR_RESULT 735
// ---- editors ----
#define IDD_TWO_BUTTON_CHOICE 204
#define IDD_CANCEL_PROGRESS 262
#define IDD_FS_CLUSTER_CHOICE 304
#define IDD_MESSAGE_CHOICE 479
#define IDD_PS_COLUMN 153
#define IDD_PS_FILE_LIST 156
#define IDD_PS_FAT 245
#define IDD_PS_EMAIL 412
#define IDD_SIGNATURE_EDIT 300
#define IDD_CUSTOM_FORMAT 323
#define IDD_DB_OUTPUT_FORMAT 742
#define IDD_DB_REPAIR 277
#define IDD_CLUSTER_SCAN_RANGE 152
#define IDD_DB_TABLE_LIST 271
#define IDD_DB_COLUMN_LIST 272
#define IDD_DB_COLUMN 273
#define IDD_DB_RECORD_LIST 275
#define IDD_DB_RECORD_VIEW 276
// ---- address books ----
#define IDD_ADDRESS_BOOK 413
#define IDD_EXHTML_VIEW 1581
// ---- e-mail saving ----
#define IDD_SAVE_ATTACHMENT 696
#define IDD_SAVE_MESSAGES 723
#define IDD_SAVE_OUTLOOK_ATTACH 2006
// ---- lost-data scans ----
#define IDD_BAD_SECTOR 174
#define IDD_PROGRESS_STATUS 2021
#define IDD_LOST_FOLDER_RANGE 151
#define IDD_CLUSTER_RANGE_EDIT 447
#define IDD_DB_PAGE_SCAN 270
#define IDD_LOST_FOLDER_SEARCH 218
#define IDD_LOST_PART_TYPE 223
#define IDD_FOLDER_SCAN 131
#define IDD_LOST_RECORD_SCAN 172
#define IDD_FOLDER_WALK 179
#define IDD_LOST_NTFS_SCAN 292
#define IDD_INDEX_DAT_SCAN 436
#define IDD_INDEX_DAT_SEARCH 435
#define IDD_MAILBOX_SEARCH 290
#define IDD_CLUSTER_SIZE 173
#define IDD_CLUSTER_SCAN 155
#define IDD_MAIL_STORE_SCAN 288
#define IDD_CLUSTER_EXAMINE 437
#define IDD_FOUND_PARTITION 160
// ---- FAT copy choices, file FAT window, cluster chain search ----
#define IDD_FAT_COPY_LIST 197
#define IDD_FOLDER_FAT_COPY 211
#define IDD_FILE_FAT 225
#define IDD_CLUSTER_CHAIN_SEARCH 241
// ---- the file FAT window's context menu ----
#define IDR_MENU_FILE_FAT_POPUP 449
#define ID_FILE_FAT_MARK_CHAIN 32910
#define ID_FILE_FAT_PREDECESSOR 32911
#define ID_FILE_FAT_SUCCESSOR 32912
#define ID_FILE_FAT_SCAN_HWP 32913
#define ID_FILE_FAT_SCAN_BIFF 32914
#define ID_FILE_FAT_SCAN_PPT 32915
#define ID_FILE_FAT_SCAN_DOC 32916
#define ID_FILE_FAT_SCAN_XLS 32917
#define ID_FILE_FAT_SCAN_TYPE 32919
