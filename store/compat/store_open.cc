// Opens a session-store file the way every command does (buckets, version,
// conversion of old files) and closes it again; prints the error and exits 1
// when that fails. For the tests that start from files another engine wrote.
#include <cstdio>

#include "internal/errors/error.h"
#include "store/client.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: store_open FILE\n");
    return 2;
  }
  try {
    pomly::store::NewClient(argv[1])->Close();
  } catch (const pomly::Error& e) {
    std::fprintf(stderr, "store_open: %s\n", e.what());
    return 1;
  }
  return 0;
}
