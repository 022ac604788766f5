// fsprobe's "remote:HOST:PORT:PATH" sources (tools/fsprobe/FsprobeRemote.cpp).
#pragma once

#include "engine/RecoveryEngine.h"

#include <string>

bool IsRemoteSource(const std::string& source);
// Connects the engine's link to HOST:PORT; path receives PATH without its
// partition choice, partitionStart the chosen partition's start (0 whole).
// False after a message on stderr.
bool ConnectRemoteSource(CRecoveryEngine& engine, const std::string& source, std::string& path,
                         ULONGLONG& partitionStart);
// True when the link to the agent was lost or its disk refused during the run
// (the reason was printed on stderr): the run did not see the whole source.
bool RemoteLinkFailed();
