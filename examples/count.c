/* Counts the lines. */
int lines = 0;  // seen so far
puts("done");
