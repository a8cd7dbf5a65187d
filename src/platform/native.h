#pragma once
// Each adapter file defines the accessor of its port; native_sys bundles them.
namespace vk {
struct Env;
struct Clock;
struct Files;
struct Commands;
struct Automation;
struct Wmi;
struct Crypto;
struct Http;
struct Credentials;
struct Shell;
struct Elevation;
struct RecycleBin;
struct Volumes;
struct RawVolumes;
namespace reg {
struct Registry;
}
struct Processes;
struct SystemInfo;
Env& NativeEnv();
Clock& NativeClock();
Files& NativeFiles();
reg::Registry& NativeRegistry();
Commands& NativeCommands();
Automation& NativeAutomation();
Wmi& NativeWmi();
Processes& NativeProcesses();
SystemInfo& NativeSysinfo();
Crypto& NativeCrypto();
Http& NativeHttp();
Credentials& NativeCredentials();
Shell& NativeShell();
Elevation& NativeElevation();
RecycleBin& NativeRecycleBin();
Volumes& NativeVolumes();
RawVolumes& NativeRawVolumes();
}  // namespace vk
