// The floor of a C++ program linked as pomly is (the C library shared, the C++
// library and its stream set-up built in): what any such program pays to start.
#include <iostream>

int main() {
  std::cout << "hello, world\n";
  return 0;
}
