// The e-mail screen of the mailprobe commands: a host file opened as its
// mail source and scanned in a hidden host, then handed to work, whose
// result is the exit status (1 when the file is no mail store).
#pragma once

#include <functional>

class CEmailRecoverUI;
class CMailResultModel;

int WithScannedScreen(const char* file, const std::function<int(CEmailRecoverUI&, CMailResultModel&)>& work,
                      int argc, char** argv);
