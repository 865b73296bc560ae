// matchup: joins two text files sorted on a key field.
#include "join/matchup.h"

int main(int argc, char** argv) { return runMatchup(argc, argv, MatchupStreams{}); }
