// The NEXUS and PAUP writers that the program does not call (its tree files are written by the
// writers of run/nexusWriters.cpp): kept for completeness, tested on their own.

#include <ostream>

#include "run/nexusWriters.h"

void write_PAUP_header(std::ostream& os, const char* logName) {
  os << "\nbegin paup; [header to log results into a log file]" << "\n\tlog start file=";
  // A null name sets failbit, so the stream drops everything written after it, including "
  // repl=yes;" and the end lines.
  if (logName) {
    os << logName;
  } else {
    os.setstate(std::ios::failbit);
  }
  os << " repl=yes;" << "\nend;" << "\n";
}

void write_PAUP_block(std::ostream& os) {
  os << "\nbegin paup;" << "\n\tset autoclose=yes warnreset=no increase=auto; [turns off user prompts]"
     << "\n\tset crit=likelihood;" << "\n\tlset nst=2 tratio=est base=equal rates=equal;" << "\n\tlscore;"
     << "\n\tsavetree brlens=yes maxdec=5 append=yes;" << "\nend;" << "\n";
}

void write_PAUP_footer(std::ostream& os) {
  os << "\nbegin paup;  [footer to stop]" << "\n\tlog stop;" << "\nend;" << "\nquit;" << "\n";
}

// For types other than these three, nothing is written after "datatype=".
void write_PAUP_data_header(int ntax, int nchar, DataType type, std::ostream& os) {
  os << "\nbegin data;" << "\n\tdimensions ntax=" << ntax << " nchar=" << nchar << ";" << "\n\tformat datatype=";
  switch (type) {
    case RFLP:
      os << "rflp;";
      break;
    case DNA:
      os << "dna;";
      break;
    case MICROSAT:
      os << "microsat;";
      break;
    default:
      break;
  }
  os << "\n\tmatrix" << "\n";
}

// Opens an unrooted tree statement; the caller writes the tree text after it.
void write_PAUP_tree_header(std::ostream& os, int n) { os << "\nbegin tree;" << "\n\ttree true_tree_" << n << " = [&U] "; }

void write_PAUP_end_matrix(std::ostream& os) { os << "\t;\n end;" << "\n"; }

void write_PAUP_replicate_number(int n, std::ostream& os) { os << "\n[Replicate # " << n << " ]" << "\n"; }

// Output types other than these three write nothing, not even the simulation and locus numbers.
void write_PAUP_tree_name_perLoc(std::ostream& os, int simulation, const int& locus, const tree_output_type& type) {
  switch (type) {
    case TREE_BRANCH_LENGTH:
      os << "\ttree Num_generations_simul_";
      break;
    case TREE_MUTATION_SCALED:
      os << "\ttree Mutation_rate_simul_";
      break;
    case TREE_NUM_MUTATIONS:
      os << "\ttree Num_mutations_simul_";
      break;
    default:
      return;
  }
  os << simulation << "_Loc_" << locus << " = [&U] ";
}
