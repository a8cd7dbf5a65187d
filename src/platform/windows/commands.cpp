#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/commands.h"
#include "platform/native.h"
#include "platform/windows/com.h"
#include "platform/windows/shell_start.h"
#include "platform/windows/win.h"

namespace vk {
namespace {

// An initialised attribute list; deleted when destroyed.
struct AttributeList {
  std::vector<char> buf;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  explicit AttributeList(DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    buf.resize(size);
    auto* l = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf.data());
    if (InitializeProcThreadAttributeList(l, count, 0, &size)) list = l;
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  ~AttributeList() {
    if (list) DeleteProcThreadAttributeList(list);
  }
};

struct Process {
  Handle process, thread;
};

// Console programs write in the OEM code page unless they chose UTF-8.
std::string DecodeOutput(const std::string& bytes) {
  if (bytes.empty()) return {};
  int n = static_cast<int>(bytes.size());
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), n, nullptr, 0) > 0) return bytes;
  int wn = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), n, nullptr, 0);
  if (wn <= 0) return bytes;
  std::wstring w(static_cast<std::size_t>(wn), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), n, w.data(), wn);
  return Narrow(w);
}

Result<Process> Create(const Command& c, DWORD flags, STARTUPINFOW* si, BOOL inherit) {
  // CreateProcessW may write into the command line, so it gets its own buffer.
  std::wstring line = Widen(WindowsCommandLine(c));
  std::wstring dir = Widen(c.dir);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, flags | CREATE_UNICODE_ENVIRONMENT, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), si, &pi))
    return Fail(WinError(GetLastError(), "start", c.program));
  return Process{Handle(pi.hProcess), Handle(pi.hThread)};
}

struct WinCommands final : Commands {
  Result<CommandResult> Run(const Command& c) override {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &sa, 0)) return Fail(WinError(GetLastError(), "start", c.program));
    Handle read_end(r), write_end(w);
    SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0);
    Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
    if (!nul) return Fail(WinError(GetLastError(), "start", c.program));

    // Only these two handles reach the child, so a run on another thread never
    // holds this pipe open.
    HANDLE inherited[] = {write_end.h, nul.h};
    AttributeList attrs(1);
    if (!attrs.list || !UpdateProcThreadAttribute(attrs.list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  static_cast<void*>(inherited), sizeof inherited, nullptr, nullptr))
      return Fail(WinError(GetLastError(), "start", c.program));
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    si.StartupInfo.hStdInput = nul.h;
    si.StartupInfo.hStdOutput = write_end.h;
    si.StartupInfo.hStdError = write_end.h;
    si.lpAttributeList = attrs.list;

    const bool in_job = c.timeout || c.ends_with_caller;
    DWORD flags = CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | (in_job ? CREATE_SUSPENDED : 0);
    Process p = TRY(Create(c, flags, &si.StartupInfo, TRUE));
    write_end.Reset();  // the child's copy is now the only writer
    nul.Reset();

    // In a job, what the child starts is killed with it. Where the system
    // refuses a job (an older one inside a job of its own), it runs without.
    Handle job;
    if (in_job) {
      job = Handle(CreateJobObjectW(nullptr, nullptr));
      if (job && c.ends_with_caller) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits)) job.Reset();
      }
      if (job && !AssignProcessToJobObject(job.h, p.process.h)) job.Reset();
      ResumeThread(p.thread.h);
    }

    std::string bytes;
    CommandResult res;
    {
      auto read_all = [&bytes, h = read_end.h] {
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
      };
      std::jthread reader;
      try {
        reader = std::jthread(read_all);
      } catch (const std::system_error&) {
        read_all();  // no thread to be had: the timeout only counts once the output has ended
      }
      DWORD wait = INFINITE;
      if (c.timeout) {
        auto ms = std::max<std::int64_t>(0, c.timeout->count());
        wait = static_cast<DWORD>(std::min<std::int64_t>(ms, INFINITE - 1));
      }
      if (WaitForSingleObject(p.process.h, wait) == WAIT_TIMEOUT) {
        res.timed_out = true;
        if (job) {
          TerminateJobObject(job.h, 1);
        } else {
          TerminateProcess(p.process.h, 1);
          CancelIoEx(read_end.h, nullptr);  // something it started may still hold the pipe
        }
        WaitForSingleObject(p.process.h, INFINITE);
      }
    }  // the reader has seen the end of the output
    DWORD code = 0;
    if (!GetExitCodeProcess(p.process.h, &code)) return Fail(WinError(GetLastError(), "wait", c.program));
    res.exit_code = code;
    res.output = DecodeOutput(bytes);
    return res;
  }

  Status Start(const Command& c) override { return RunShellStart(ShellStartFor(c), c.program); }
};

}  // namespace

ShellStart ShellStartFor(const Command& c) {
  // Without waiting for an asynchronous start: the program may quit right after
  // (RunSetup does), and a start still under way would be lost with it.
  return ShellStart{L"open", Widen(c.program), Widen(WindowsArguments(c)), Widen(c.dir),
                    SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI};
}

Status RunShellStart(const ShellStart& s, std::string_view program) {
  // Shell extensions that take part in the start may need COM on this thread.
  StaScope com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = s.mask;
  info.lpVerb = s.verb.c_str();
  info.lpFile = s.file.c_str();
  info.lpParameters = s.parameters.empty() ? nullptr : s.parameters.c_str();
  info.lpDirectory = s.directory.empty() ? nullptr : s.directory.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    DWORD err = GetLastError();
    return Fail(WinError(err ? err : ERROR_NO_ASSOCIATION, "start", program));
  }
  return {};
}

Commands& NativeCommands() {
  static WinCommands c;
  return c;
}

}  // namespace vk
