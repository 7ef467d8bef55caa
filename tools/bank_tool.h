// The commands of quizlord-bank, the sysop's tool for question banks, apart from main() so that
// tests run them in a directory of their own:
//
//   build [--replace] [-k M|T|F] BANK ENTRIES...
//                                      a new bank from five-line entries (UTF-8 text); a bank
//                                      that exists is replaced only with --replace
//   list BANK                          the bank as five-line entries (UTF-8 text)
//   import [-m BANK] [-t BANK] FILE... questions in the JSON of the Open Trivia Database,
//                                      appended to the M and T banks (mques.dat and tques.dat
//                                      of the current directory unless named); both new banks
//                                      are written before either takes its place
//
// No bank grows past kMaxBankRecords; a bank is rewritten under its name and ".new" and put in
// place whole, and the temporary file removed on a failure.
#pragma once

#include <cstdint>
#include <ostream>

// Runs the command of `argv` (argv[0] the program's name). Reports go to `out`, faults to `err`.
// Returns the exit code: 0 done, 1 a fault (and no bank changed, but for an import cut off
// between its two banks, which says so), 2 a wrong command line (one bank named for both kinds
// too).
// `seed` draws the places of the right answers of an import.
int RunBankTool(int argc, const char* const* argv, std::uint32_t seed, std::ostream& out, std::ostream& err);
