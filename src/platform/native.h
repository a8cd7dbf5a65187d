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
struct Http;
namespace reg {
struct Registry;
}
struct Processes;
struct SystemInfo;
Env& native_env();
Clock& native_clock();
Files& native_files();
reg::Registry& native_registry();
Commands& native_commands();
Automation& native_automation();
Wmi& native_wmi();
Processes& native_processes();
SystemInfo& native_sysinfo();
Crypto& native_crypto();
Http& native_http();
Credentials& native_credentials();
Shell& native_shell();
Http& native_http();
}  // namespace vk
