/* hello.c: greets whoever is named on the command line. */
#include <stdio.h>

int main(int argc, char **argv) {
  char sep = ',';  // a character literal is code, so it is blanked
  const char *who = argc > 1 ? argv[1] : "world";  /* the default */
  printf("Hello%c %s!\n", sep, who);
  return 0;
}
