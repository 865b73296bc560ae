/* → Counts the wrods of a file, and prints them. */
#include <stdio.h>

static int mispeled_countr = 0;  // an identifier is code, never checked

int main(void) {
  int avrage = mispeled_countr /
      2;  /* the rezult — of the divison */
  puts("Helo, wrold!");
  return avrage;
}
