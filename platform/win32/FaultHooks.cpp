#include "platform/win32/FaultHooks.h"

#include "platform/win32/FileObject.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace {
std::atomic<bool> g_active{false};

struct FaultState {
    std::mutex lock;
    std::map<const FileObject*, std::vector<FaultSpec>> handles;
    std::vector<std::pair<std::string, FaultSpec>> paths;

    void UpdateFlag() { g_active.store(!handles.empty() || !paths.empty(), std::memory_order_release); }
};

FaultState& State()
{
    static FaultState state;
    return state;
}

bool Matches(FaultOp want, FaultOp op)
{
    return want == op || (want == FaultOp::Any && op != FaultOp::Open);
}
}

bool FaultsActive()
{
    return g_active.load(std::memory_order_acquire);
}

BOOL InjectFault(HANDLE file, const FaultSpec& fault)
{
    FileObject* object = FileFromHandle(file);
    if (!object)
        return FALSE;
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.handles[object].push_back(fault);
    s.UpdateFlag();
    return TRUE;
}

void InjectFaultForPath(const std::string& hostPath, const FaultSpec& fault)
{
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.paths.emplace_back(hostPath, fault);
    s.UpdateFlag();
}

void ClearFaults()
{
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.handles.clear();
    s.paths.clear();
    s.UpdateFlag();
}

void AttachPathFaults(const FileObject* file, const std::string& hostPath)
{
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const auto& [path, spec] : s.paths) {
        if (path == hostPath && spec.op != FaultOp::Open)
            s.handles[file].push_back(spec);
    }
    s.UpdateFlag();
}

bool CheckOpenFault(const std::string& hostPath, int& error)
{
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto& [path, spec] : s.paths) {
        if (path != hostPath || spec.op != FaultOp::Open || spec.count == 0 || spec.error == 0)
            continue;
        if (spec.skipCalls > 0) {
            --spec.skipCalls;
            continue;
        }
        if (spec.count > 0)
            --spec.count;
        error = spec.error;
        return true;
    }
    return false;
}

void ForgetFaults(const FileObject* file)
{
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.handles.erase(file))
        s.UpdateFlag();
}

FaultResult CheckFault(const FileObject* file, FaultOp op, ULONGLONG offset, DWORD count, DWORD& transfer, int& error)
{
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.handles.find(file);
    if (it == s.handles.end())
        return FaultResult::None;
    ULONGLONG last = offset + (count ? count : 1); // a 0-byte call touches its offset
    for (FaultSpec& f : it->second) {
        if (!Matches(f.op, op) || f.count == 0 || last <= f.begin || offset >= f.end)
            continue;
        if (f.skipCalls > 0) {
            --f.skipCalls;
            continue;
        }
        if (f.count > 0)
            --f.count;
        if (f.error != 0) {
            error = f.error;
            transfer = (op == FaultOp::Write && f.begin > offset) ? (DWORD)(f.begin - offset) : 0;
            return FaultResult::Fail;
        }
        transfer = count > f.shortBy ? count - f.shortBy : 0;
        return FaultResult::Short;
    }
    return FaultResult::None;
}
