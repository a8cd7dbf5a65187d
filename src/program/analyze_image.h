#pragma once
// `veskari analyze-image IMAGE [FOLDER] [--largest [N]]`: what AnalyzeFolder
// (or LargestFiles) answers for a folder of an NTFS image or, on Windows, a
// drive ("\\.\D:"), read from its file table.
#include <string>
#include <vector>

#include "platform/sys.h"
#include "program/command_line.h"

namespace vk::program {

// Runs the command with its arguments as the program received them: N files,
// 50 unless given. Exit status as RunCall's.
int RunAnalyzeImage(const std::vector<std::string>& args, const Sys& sys, const CallOutput& output);

}  // namespace vk::program
