// htmlprobe scroll FILE --client WxH [--wheel N] [--resize WxH] [--drag DX DY]
#pragma once

#include <string>

// -1 for a bad command line, else the exit code.
int ScrollCommand(const std::string& page, int argc, char** argv, int first);
