#include "platform/native.h"

#include "platform/sys.h"

namespace vk {

Sys NativeSys() {
  Sys s;
  s.env = &NativeEnv();
  s.clock = &NativeClock();
  s.files = &NativeFiles();
  s.registry = &NativeRegistry();
  s.commands = &NativeCommands();
  s.automation = &NativeAutomation();
  s.wmi = &NativeWmi();
  s.processes = &NativeProcesses();
  s.sysinfo = &NativeSysinfo();
  s.crypto = &NativeCrypto();
  s.http = &NativeHttp();
  s.credentials = &NativeCredentials();
  s.shell = &NativeShell();
  s.elevation = &NativeElevation();
  s.recycle_bin = &NativeRecycleBin();
  s.volumes = &NativeVolumes();
  s.raw_volumes = &NativeRawVolumes();
  return s;
}

}  // namespace vk
