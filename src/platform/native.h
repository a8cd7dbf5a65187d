#pragma once
// Each adapter file defines the accessor of its port; native_sys bundles them.
namespace vk {
struct Env;
struct Clock;
struct Files;
struct Crypto;
struct Shell;
namespace reg {
struct Registry;
}
Env& native_env();
Clock& native_clock();
Files& native_files();
reg::Registry& native_registry();
Crypto& native_crypto();
Shell& native_shell();
}  // namespace vk
