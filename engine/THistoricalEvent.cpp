/*
 * Builds historical events: the activation event of an ancient sample, an event read from one text
 * line, its check against the model's demes and matrices, and its text dump. Reading never sets a
 * stream error. Instead, it records in badField the first field that did not convert, and problem
 * and checkEvent then refuse the event, so checkEvent must follow every read. Each read resets
 * badField, so a reused event keeps no earlier refusal.
 */
#include "engine/THistoricalEvent.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <sstream>

#include "engine/TDemeCollection.h"
#include "foundation/my_string.h"

THistoricalEvent THistoricalEvent::sampleActivationEvent(int d, double age) {
  THistoricalEvent e;
  e.time = static_cast<int64_t>(age);
  // CTtime is derived from the truncated time. For example, age 1234.9 gives time 1234 and CTtime
  // 1234 / CTTimeUnit.
  e.CTtime = static_cast<double>(e.time) / TDemeCollection::CTTimeUnit;
  e.source = d;
  e.sink = d;
  e.migrants = 0.0;
  e.newSize = 1.0;
  e.newGrowthRate = 0.0;
  e.keepGrowth = false;
  e.newMigMatrix = 0;
  e.keepMatrix = false;
  e.nomig = false;
  // The event moves no one and changes nothing in the model: source equals sink, the size factor
  // is 1, the growth rate is 0 and the matrix is 0.
  e.sampleActivation = true;
  return e;
}

namespace {

// The token's number (strtod: text that is not a number gives 0); false when it is not finite.
bool tokenValue(const my_string& token, double& value) {
  // For example, "abc" gives 0 and is accepted, while "1e400" overflows to infinity and is
  // refused.
  value = std::strtod(token.c_str(), nullptr);
  return std::isfinite(value);
}

// The token's number truncated to an int; false when it is not finite or outside int.
bool tokenInt(const my_string& token, int& value) {
  double v = 0.0;
  if (!tokenValue(token, v)) return false;
  // Truncation happens before the range test: 3.7 gives 3, -2.5 gives -2, and 3e9 is refused.
  double t = std::trunc(v);
  if (t < std::numeric_limits<int>::min() || t > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(t);
  return true;
}

}  // namespace

std::istream& operator>>(std::istream& is, THistoricalEvent& e) {
  my_string line;
  line.read_line(is);
  line.remove_repeated_seperators();
  line.remove_comments();
  line.remove_trailing_blanks();
  std::istringstream fields(line.c_str());
  my_string token[7];
  // Missing tokens stay empty, and strtod reads them as 0.
  for (my_string& t : token) t.read_to_separator(fields, false);

  e.badField = nullptr;
  // Only the first failing field is named, matching the first-violation message of problem().
  auto refuse = [&e](const char* field) {
    if (!e.badField) e.badField = field;
  };

  // Time: truncated toward zero, negative times become 0.
  double timeValue = 0.0;
  e.time = 0;
  // The bound 9.2e18 lies below the int64 maximum, so the cast cannot overflow. A negative time
  // stays 0, and 12.9 becomes 12.
  if (!tokenValue(token[0], timeValue) || timeValue >= 9.2e18) {
    refuse("time");
  } else if (timeValue > 0.0) {
    e.time = static_cast<int64_t>(timeValue);
  }
  if (!tokenInt(token[1], e.source)) refuse("source deme");
  if (!tokenInt(token[2], e.sink)) refuse("sink deme");
  if (!tokenValue(token[3], e.migrants)) refuse("proportion of migrants");
  if (!tokenValue(token[4], e.newSize)) refuse("new relative size");

  my_string growth = token[5];
  growth.to_lower();
  // Any word containing "keep" in any case keeps the growth rate, and the stored rate is then 0.
  e.keepGrowth = growth.contains("keep") != 0;
  if (e.keepGrowth) {
    e.newGrowthRate = 0.0;
  } else if (!tokenValue(growth, e.newGrowthRate)) {
    refuse("new growth rate");
  }

  my_string matrix = token[6];
  matrix.to_lower();
  e.keepMatrix = matrix.contains("keep") != 0;
  if (e.keepMatrix) {
    e.newMigMatrix = -1;
  } else if (!tokenInt(matrix, e.newMigMatrix)) {
    refuse("new migration matrix");
  }
  // nomig is read from the same token, apart from keep. "nomig" alone converts to 0, so it means
  // matrix 0 with migration off.
  e.nomig = matrix.contains("nomig") != 0;
  return is;
}

// Only the first failing test, in this order, is described. If both source and sink are out of
// range, only the source is named.
std::string THistoricalEvent::problem(int numDemes, int numMatrices) const {
  std::ostringstream why;
  if (badField) {
    why << "the " << badField << " is not a finite number in range";
  } else if (source < 0 || source >= numDemes) {
    why << "source deme " << source << " is not among demes 0.." << numDemes - 1;
  } else if (sink < 0 || sink >= numDemes) {
    why << "sink deme " << sink << " is not among demes 0.." << numDemes - 1;
  } else if (!(migrants >= 0.0 && migrants <= 1.0)) {
    // A proportion: 3 (for 0.3) would merge the whole deme, and a negative one moves nobody.
    why << "the proportion of migrants must lie in [0, 1], found " << migrants;
  } else if (!keepMatrix && (newMigMatrix < 0 || newMigMatrix >= numMatrices)) {
    why << "migration matrix " << newMigMatrix << " is not among matrices 0.." << numMatrices - 1;
  } else if (newSize < 0.0) {
    why << "the new relative size " << newSize << " is negative";
  }
  return why.str();
}

// number serves only the message.
int THistoricalEvent::checkEvent(int numDemes, int numMatrices, int number) const {
  const std::string why = problem(numDemes, numMatrices);
  if (why.empty()) return 1;
  std::cerr << "Historical event " << number << " (time " << time << ", source " << source << ", sink " << sink
            << "): " << why << std::endl;
  return 0;
}

std::ostream& operator<<(std::ostream& os, const THistoricalEvent& e) {
  // An activation event prints a single line and none of the model fields.
  if (e.sampleActivation) {
    os << "\n#Make lineages of deme " << e.source << " active at time " << e.time << "\n";
    return os;
  }
  // Kept values and "nomig" as the event line writes them: a kept growth rate is no rate of 0.
  os << "\n#Time             : " << e.time << "\n#Source           : " << e.source
     << "\n#Sink             : " << e.sink << "\n#Migrants         : " << e.migrants
     << "\n#New size         : " << e.newSize << "\n#New growth rate  : ";
  if (e.keepGrowth) {
    os << "keep";
  } else {
    os << e.newGrowthRate;
  }
  os << "\n#New migr. matrix : ";
  if (e.keepMatrix) {
    os << "keep";
  } else {
    os << e.newMigMatrix;
  }
  // No separator is written, so a kept matrix with migration off prints "keepnomig", and matrix 2
  // prints "2nomig".
  if (e.nomig) os << "nomig";
  os << "\n";
  return os;
}
