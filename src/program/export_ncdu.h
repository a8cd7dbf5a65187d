#pragma once
// `veskari export-ncdu FOLDER [FILE]`: the folder's analysis in the JSON
// export format that ncdu and gdu read (format 1.2), written while the walk
// goes, so the program's memory does not grow with the tree.
//
// Each file is written at every name, with its size ("asize") and its bytes
// on disk ("dsize"); a file of several names also carries "ino", "nlink" and
// "hlnkc", so readers count it once. Folders carry no size of their own, as
// in AnalyzeFolder. Links (symbolic links, junctions, mount points) are
// written as non-regular entries ("notreg") of no size and never followed. A
// place that could not be read carries "read_error": a folder that could not
// be listed is an array of its info object alone.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "platform/files.h"
#include "platform/sys.h"
#include "program/command_line.h"

namespace vk::program {

// Takes the export's bytes in order, a piece at a time; an error ends the export.
using ByteSink = std::function<Status(std::string_view bytes)>;

// Writes the export of `folder` (a full, cleaned path of a folder), stamped
// with `now`. Fails with the error of listing the folder itself before any
// byte reaches the sink; places below it that cannot be read are written as such.
Status ExportNcdu(Files& files, const std::string& folder, const Time& now, const ByteSink& sink);

// Runs the command with its arguments as the program received them. FILE is
// replaced whole (written beside it, then renamed), so a failed export leaves
// none; without FILE, or with "-", the export streams to `standard_output`.
// Exit status: 0 written, 1 with a message when it could not be, kExitUsage
// for a wrong call.
int RunExportNcdu(const std::vector<std::string>& args, const Sys& sys, const CallOutput& output,
                  const ByteSink& standard_output);

}  // namespace vk::program
