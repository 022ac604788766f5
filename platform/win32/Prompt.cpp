#include "platform/win32/Prompt.h"

#include "platform/win32/StringTable.h"

#include <atomic>

namespace {
std::atomic<IUserPrompt*> g_userPrompt{nullptr};
std::atomic<IBadSectorPrompt*> g_badSectorPrompt{nullptr};

std::string& CaptionStorage()
{
    static std::string caption;
    return caption;
}
}

void SetUserPrompt(IUserPrompt* prompt)
{
    g_userPrompt = prompt;
}

IUserPrompt* GetUserPrompt()
{
    return g_userPrompt;
}

void SetBadSectorPrompt(IBadSectorPrompt* prompt)
{
    g_badSectorPrompt = prompt;
}

IBadSectorPrompt* GetBadSectorPrompt()
{
    return g_badSectorPrompt;
}

void SetPromptCaption(const std::string& caption)
{
    CaptionStorage() = caption;
}

const std::string& GetPromptCaption()
{
    return CaptionStorage();
}

int PromptMessage(UINT stringId, const std::string& text, UINT style, const char* caption)
{
    IUserPrompt* prompt = g_userPrompt;
    if (!prompt)
        return IDCANCEL;
    return prompt->ShowMessageBox(stringId, text, caption ? std::string(caption) : CaptionStorage(), style);
}

int PromptMessageId(UINT stringId, UINT style)
{
    return PromptMessage(stringId, LoadStringText(stringId), style);
}

int PromptBadSector(ULONGLONG sector, const std::string& text)
{
    IBadSectorPrompt* prompt = g_badSectorPrompt;
    if (!prompt)
        return BADSECTOR_STOP;
    return prompt->AskBadSector(sector, text);
}

namespace {
std::atomic<IDialogFactory*> g_dialogFactory{nullptr};
}

void SetDialogFactory(IDialogFactory* factory)
{
    g_dialogFactory = factory;
}

IDialogFactory* GetDialogFactory()
{
    return g_dialogFactory;
}

void CChainedDialogFactory::Install()
{
    if (m_installed)
        return;
    m_next = GetDialogFactory();
    SetDialogFactory(this);
    m_installed = true;
}

void CChainedDialogFactory::Remove()
{
    if (!m_installed)
        return;
    if (GetDialogFactory() == this)
        SetDialogFactory(m_next);
    m_next = nullptr;
    m_installed = false;
}

int CChainedDialogFactory::RunNext(UINT templateId, DialogRequest& request)
{
    return m_next ? m_next->RunModal(templateId, request) : IDCANCEL;
}

int RunModalDialog(UINT templateId, DialogRequest& request)
{
    IDialogFactory* factory = g_dialogFactory;
    return factory ? factory->RunModal(templateId, request) : IDCANCEL;
}
