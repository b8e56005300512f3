/* The process floor: the smallest program a whole-process benchmark compares against. */
#include <stdio.h>

int main(void) {
  puts("hello, world");
  return 0;
}
