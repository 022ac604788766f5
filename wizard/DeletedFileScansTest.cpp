// Filing of mail-store candidates: the detected kind chooses the client, the
// kind code and the list; only the wizard mode's own client files.
#include "wizard/DeletedFileScans.h"

#include "engine/CorvessaDoc.h"
#include "mail/stores/MailStoreDetect.h"

#include <gtest/gtest.h>

namespace {

// The kind codes are written as plain numbers, so a change to a RECORD_KIND constant makes the
// test fail instead of changing along with it.
struct CandidateCase {
    int detected;
    DWORD client; // 0: no client takes it
    WORD kindCode;
    CFileRecordList CCorvessaDoc::*list;
};

// The last three rows have client 0, so they never count as expected and their null list is not
// used.
const CandidateCase kCases[] = {
    {MAIL_FILE_OE4_MAILBOX, SCAN_MODE_OUTLOOK_EXPRESS, 291, &CCorvessaDoc::m_dbxStores},
    {MAIL_FILE_DBX, SCAN_MODE_OUTLOOK_EXPRESS, 291, &CCorvessaDoc::m_dbxStores},
    {MAIL_FILE_EUDORA_MAILBOX, SCAN_MODE_EUDORA, 293, &CCorvessaDoc::m_eudoraStores},
    {MAIL_FILE_NETSCAPE_MAILBOX, SCAN_MODE_NETSCAPE, 289, &CCorvessaDoc::m_netscapeStores},
    {MAIL_FILE_PST, SCAN_MODE_OUTLOOK, 291, &CCorvessaDoc::m_pstStores},
    {MAIL_FILE_BECKY_MESSAGES, SCAN_MODE_BECKY, 611, &CCorvessaDoc::m_bmfStores},
    {MAIL_FILE_AL_MAIL, 0, 0, nullptr},
    {MAIL_FILE_NONE, 0, 0, nullptr},
    {13, 0, 0, nullptr},
};

// The five client modes have a list each; the sixth has none and must never take a record.
const DWORD kModes[] = {SCAN_MODE_BECKY, SCAN_MODE_OUTLOOK_EXPRESS, SCAN_MODE_NETSCAPE, SCAN_MODE_EUDORA,
                        SCAN_MODE_OUTLOOK, SCAN_MODE_DELETED_FILES};

// Adds up all the candidate lists, so a record filed in the wrong one shows as a change in the
// total.
int CandidateCount(CCorvessaDoc& doc)
{
    int n = 0;
    for (DWORD mode : kModes)
        if (CFileRecordList* list = GetMailCandidateList(doc, mode))
            n += list->GetCount();
    return n;
}

} // namespace

TEST(MailStoreCandidates, FiledOnlyUnderTheModesClient)
{
    CCorvessaDoc doc;
    for (const CandidateCase& c : kCases) {
        for (DWORD mode : kModes) {
            SCOPED_TRACE(std::to_string(c.detected) + " in mode " + std::to_string(mode));
            doc.m_mode = mode;
            // A fresh record for each attempt, because filing overwrites m_kind.
            CFileRecord record;
            record.SetName("store");
            record.m_kind = RECORD_KIND_FILE;
            int before = CandidateCount(doc);
            bool expected = c.client != 0 && c.client == mode;
            EXPECT_EQ(AddMailStoreCandidate(doc, c.detected, record), expected ? 1 : 0);
            EXPECT_EQ(CandidateCount(doc), before + (expected ? 1 : 0));
            if (expected) {
                CFileRecordList& list = doc.*c.list;
                ASSERT_GT(list.GetCount(), 0);
                // The record just filed is expected at the end of the list.
                const CFileRecord* filed = list.GetAt(list.GetCount() - 1);
                EXPECT_EQ(filed->m_kind, c.kindCode);
                EXPECT_STREQ(filed->GetName(), "store");
                EXPECT_EQ(GetMailCandidateList(doc, mode), &list);
            }
        }
    }
    // The document is shared by all 9 * 6 = 54 attempts, and each of the six rows with a client
    // files exactly once.
    EXPECT_EQ(CandidateCount(doc), 6);
    EXPECT_EQ(doc.m_dbxStores.GetCount(), 2) << "JMF6 and DBX both go to Outlook Express";
    EXPECT_EQ(GetMailCandidateList(doc, SCAN_MODE_DELETED_FILES), nullptr);
}

TEST(MailStoreCandidates, MailModesAreTheFiveClients)
{
    // The range takes in the neighbours 1018 and 1023 and the gap before 1064, so a check written
    // as one span from 1019 to 1064 would fail.
    for (DWORD mode = 1000; mode < 1100; ++mode) {
        bool client = mode == 1019 || mode == 1020 || mode == 1021 || mode == 1022 || mode == 1064;
        EXPECT_EQ(IsMailClientMode(mode) != FALSE, client) << mode;
    }
}
