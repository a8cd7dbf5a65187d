#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>

int main(int argc, char** argv) {
  // `veskari_tests --sleep` idles for a minute: tests that end a process start one this way.
  if (argc > 1 && std::string_view(argv[1]) == "--sleep") {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
