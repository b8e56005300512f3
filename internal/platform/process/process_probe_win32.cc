// A child program for the process tests on Windows, where no POSIX shell is
// at hand. Usage:
//   pomly_process_probe args FILE ARG...   writes POMLY_PROCESS_PROBE, the
//                                          current folder, the count of ARGs
//                                          and each ARG, one per line, to FILE
//   pomly_process_probe exit N             exits with status N
//   pomly_process_probe stdio              prints to standard output and error,
//                                          exits 7 when a line can be read
//   pomly_process_probe handle N NAME      exits 9 when N is an open handle to
//                                          a file whose name ends with NAME
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "internal/platform/win32.h"

int wmain(int argc, wchar_t** argv) {
  using pomly::platform::win32::Narrow;
  if (argc < 2) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"args" && argc >= 3) {
    std::ofstream out(std::filesystem::path(argv[2]), std::ios::binary);
    const char* probe = std::getenv("POMLY_PROCESS_PROBE");
    out << (probe ? probe : "") << '\n';
    out << Narrow(std::filesystem::current_path().wstring()) << '\n';
    out << argc - 3 << '\n';
    for (int i = 3; i < argc; ++i) out << Narrow(argv[i]) << '\n';
    return 0;
  }
  if (mode == L"exit" && argc == 3) return std::stoi(argv[2]);
  if (mode == L"stdio") {
    // Bytes as written, without the C runtime's "\r\n" for each "\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::fputs("to-stdout\n", stdout);
    std::fflush(stdout);
    std::fputs("to-stderr\n", stderr);
    std::fflush(stderr);
    std::string line;
    return std::getline(std::cin, line) ? 7 : 0;
  }
  if (mode == L"handle" && argc == 4) {
    const auto handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(std::stoll(argv[2])));
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetFinalPathNameByHandleW(handle, path, MAX_PATH * 2, 0);
    if (n == 0 || n >= MAX_PATH * 2) return 0;
    return std::wstring(path, n).ends_with(argv[3]) ? 9 : 0;
  }
  return 2;
}
