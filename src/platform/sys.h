#pragma once
// The ports through which rules reach the system. App owns one Sys of the
// running system's adapters; tests build one from fakes. A port not yet
// present on this build is null.
namespace vk {

struct Env;
struct Clock;
struct Files;
namespace reg {
struct Registry;
}
struct Processes;
struct SystemInfo;
struct Commands;
struct Automation;
struct Wmi;
struct Http;
struct Crypto;
struct Credentials;
struct Shell;
struct Elevation;
struct RecycleBin;
struct Volumes;
struct RawVolumes;

struct Sys {
  Env* env = nullptr;
  Clock* clock = nullptr;
  Files* files = nullptr;
  reg::Registry* registry = nullptr;
  Processes* processes = nullptr;
  SystemInfo* sysinfo = nullptr;
  Commands* commands = nullptr;
  Automation* automation = nullptr;
  Wmi* wmi = nullptr;
  Http* http = nullptr;
  Crypto* crypto = nullptr;
  Credentials* credentials = nullptr;
  Shell* shell = nullptr;
  Elevation* elevation = nullptr;
  RecycleBin* recycle_bin = nullptr;
  Volumes* volumes = nullptr;
  RawVolumes* raw_volumes = nullptr;
};

// The adapters of the running system; they live as long as the process.
Sys NativeSys();

}  // namespace vk
