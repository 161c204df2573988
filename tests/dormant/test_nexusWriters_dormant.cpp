/*
 * Checks each PAUP and NEXUS block writer against the exact text it puts on a stream, one labelled
 * lambda per case. It also checks that a null log name leaves the stream failed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "run/nexusWriters.h"

// Every block writer without a caller in the program against its text.
TEST(NexusWriters, DormantBlocksAreWrittenVerbatim) {
  struct Case {
    const char* what;
    std::function<void(std::ostream&)> write;
    std::string text;
  };
  // The data header names the type in lower case for DNA, RFLP and microsatellites, and leaves it
  // blank for STANDARD. The per-locus tree name begins with a word chosen by the tree kind, and
  // the ascertained-length kind writes nothing.
  const Case cases[] = {
      {"paup header", [](std::ostream& os) { write_PAUP_header(os, "run.log"); },
       "\nbegin paup; [header to log results into a log file]\n\tlog start file=run.log repl=yes;\nend;\n"},
      {"paup block", [](std::ostream& os) { write_PAUP_block(os); },
       "\nbegin paup;\n\tset autoclose=yes warnreset=no increase=auto; [turns off user prompts]"
       "\n\tset crit=likelihood;\n\tlset nst=2 tratio=est base=equal rates=equal;\n\tlscore;"
       "\n\tsavetree brlens=yes maxdec=5 append=yes;\nend;\n"},
      {"paup footer", [](std::ostream& os) { write_PAUP_footer(os); },
       "\nbegin paup;  [footer to stop]\n\tlog stop;\nend;\nquit;\n"},
      {"data header, DNA", [](std::ostream& os) { write_PAUP_data_header(4, 100, DNA, os); },
       "\nbegin data;\n\tdimensions ntax=4 nchar=100;\n\tformat datatype=dna;\n\tmatrix\n"},
      {"data header, RFLP", [](std::ostream& os) { write_PAUP_data_header(2, 3, RFLP, os); },
       "\nbegin data;\n\tdimensions ntax=2 nchar=3;\n\tformat datatype=rflp;\n\tmatrix\n"},
      {"data header, microsatellites", [](std::ostream& os) { write_PAUP_data_header(2, 3, MICROSAT, os); },
       "\nbegin data;\n\tdimensions ntax=2 nchar=3;\n\tformat datatype=microsat;\n\tmatrix\n"},
      {"data header, standard", [](std::ostream& os) { write_PAUP_data_header(2, 3, STANDARD, os); },
       "\nbegin data;\n\tdimensions ntax=2 nchar=3;\n\tformat datatype=\n\tmatrix\n"},
      {"tree header", [](std::ostream& os) { write_PAUP_tree_header(os, 6); },
       "\nbegin tree;\n\ttree true_tree_6 = [&U] "},
      {"end matrix", [](std::ostream& os) { write_PAUP_end_matrix(os); }, "\t;\n end;\n"},
      {"replicate", [](std::ostream& os) { write_PAUP_replicate_number(12, os); }, "\n[Replicate # 12 ]\n"},
      {"per-locus name, generations",
       [](std::ostream& os) { write_PAUP_tree_name_perLoc(os, 2, 3, TREE_BRANCH_LENGTH); },
       "\ttree Num_generations_simul_2_Loc_3 = [&U] "},
      {"per-locus name, scaled", [](std::ostream& os) { write_PAUP_tree_name_perLoc(os, 2, 3, TREE_MUTATION_SCALED); },
       "\ttree Mutation_rate_simul_2_Loc_3 = [&U] "},
      {"per-locus name, mutations",
       [](std::ostream& os) { write_PAUP_tree_name_perLoc(os, 2, 3, TREE_NUM_MUTATIONS); },
       "\ttree Num_mutations_simul_2_Loc_3 = [&U] "},
      {"per-locus name, ascertained",
       [](std::ostream& os) { write_PAUP_tree_name_perLoc(os, 2, 3, TREE_ASCERTAINED_LENGTH); }, ""},
  };
  // Each case writes to a fresh stream, so no text from an earlier case enters the comparison. The
  // label names the failing case.
  for (const Case& c : cases) {
    std::ostringstream os;
    c.write(os);
    EXPECT_EQ(os.str(), c.text) << c.what;
  }
  // A null log name fails the stream.
  std::ostringstream os;
  // With nullptr as the log name, the test checks only the stream's failed state, not any text.
  write_PAUP_header(os, nullptr);
  EXPECT_TRUE(os.fail());
}
