#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "internal/platform/process_exit.h"

namespace pomly::platform {

void Exit(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace pomly::platform
