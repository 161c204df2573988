/*
 * Tests how THistoricalEvent reads an event line with operator>>, marks fields that are not finite
 * numbers, checks an event against the counts of demes and migration matrices, prints itself,
 * builds sample-activation events, and sorts in an event array. Most tests read a line through
 * readLine and then check fields such as badField, keepGrowth, newMigMatrix and nomig. Some call
 * checkEvent with the deme count, the matrix count and an event number, capturing stderr to match
 * its message. Each read uses up exactly one line, so several events can be read from one stream
 * in turn.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/THistoricalEvent.h"
#include "foundation/MY_TSArrayAsVector.h"

namespace {

// Each line is read into a freshly built event, so any field the line does not set keeps its
// default, such as the zeros that a blank line gives.
THistoricalEvent readLine(const std::string& text) {
  std::istringstream in(text);
  THistoricalEvent e;
  in >> e;
  return e;
}

}  // namespace

TEST(THistoricalEvent, ReadsEventLines) {
  // Expected values for one line. A kept matrix shows as newMigMatrix -1 with keepMatrix set, and
  // the time is cut to whole generations, so "500.9" gives 500 and "1e3" gives 1000.
  struct Case {
    const char* line;
    int64_t time;
    int source, sink;
    double migrants, newSize, growth;
    bool keepGrowth;
    int matrix;
    bool keepMatrix, nomig;
  } cases[] = {
      {"-100 0 1 1 1 0 0\n", 0, 0, 1, 1, 1, 0, false, 0, false, false},
      {"500.9 1 0 0.5 2 keep keep\n", 500, 1, 0, 0.5, 2, 0, true, -1, true, false},
      {"200 1 2 0.3 1 KEEP KEEP\n", 200, 1, 2, 0.3, 1, 0, true, -1, true, false},
      {"1000 0 0 1 0.5 0 1nomig\n", 1000, 0, 0, 1, 0.5, 0, false, 1, false, true},
      {"300 0 1 1 1 -0.002 keepnomig\n", 300, 0, 1, 1, 1, -0.002, false, -1, true, true},
      {"60 0 1 1 1 0 nomig\n", 60, 0, 1, 1, 1, 0, false, 0, false, true},
      {"400 2 0 1 1 0.001\n", 400, 2, 0, 1, 1, 0.001, false, 0, false, false},  // six tokens
      {"700 1 0 1 2 0 2\r\n", 700, 1, 0, 1, 2, 0, false, 2, false, false},      // CRLF
      {"700 1 0 1 2 keep \r\n", 700, 1, 0, 1, 2, 0, true, 0, false, false},     // blank before CR
      {"800 0 1 0.1 1 0 0 // split at 800\n", 800, 0, 1, 0.1, 1, 0, false, 0, false, false},
      {"900 0 1 1 1 0 3 extra tokens\n", 900, 0, 1, 1, 1, 0, false, 3, false, false},
      {"  50\t\t1  0 1 1e-1 0 0\n", 50, 1, 0, 1, 0.1, 0, false, 0, false, false},
      {"1e3 1 0 1 1 0 0", 1000, 1, 0, 1, 1, 0, false, 0, false, false},  // no final newline
  };
  // Every case must also leave sampleActivation unset and badField null. Trailing comments, extra
  // tokens, tabs and CRLF must not disturb the seven fields.
  for (const Case& c : cases) {
    THistoricalEvent e = readLine(c.line);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(e.time, c.time);
    EXPECT_EQ(e.source, c.source);
    EXPECT_EQ(e.sink, c.sink);
    EXPECT_DOUBLE_EQ(e.migrants, c.migrants);
    EXPECT_DOUBLE_EQ(e.newSize, c.newSize);
    EXPECT_DOUBLE_EQ(e.newGrowthRate, c.growth);
    EXPECT_EQ(e.keepGrowth, c.keepGrowth);
    EXPECT_EQ(e.newMigMatrix, c.matrix);
    EXPECT_EQ(e.keepMatrix, c.keepMatrix);
    EXPECT_EQ(e.nomig, c.nomig);
    EXPECT_FALSE(e.sampleActivation);
    EXPECT_EQ(e.badField, nullptr);
  }
}

// The blank line between the two events is read as an event of its own, all zeros. This shows that
// each extraction stops at its own newline and does not go on to the next event.
TEST(THistoricalEvent, ReaderStopsAtTheEndOfItsLine) {
  std::istringstream in("100 0 1 1 1 0 0\n\n200 1 0 0.5 1 0 0\n");
  THistoricalEvent first, blank, second;
  in >> first >> blank >> second;
  EXPECT_EQ(first.time, 100);
  EXPECT_EQ(blank.time, 0);  // an empty line reads as zeros
  EXPECT_EQ(blank.sink, 0);
  EXPECT_EQ(second.time, 200);
  EXPECT_EQ(second.source, 1);
}

// Overflowing values are marked as well as inf and nan. For example, 1e20 as a deme or 3e9 as a
// matrix does not fit the field's integer. In each case badField names the field and checkEvent
// returns 0 with that name in its message.
TEST(THistoricalEvent, ValuesThatAreNotFiniteNumbersAreMarked) {
  struct Case {
    const char* line;
    const char* field;
  } cases[] = {
      {"inf 0 1 1 1 0 0", "time"},
      {"1e30 0 1 1 1 0 0", "time"},
      {"100 1e20 1 1 1 0 0", "source deme"},
      {"100 0 nan 1 1 0 0", "sink deme"},
      {"100 0 1 nan 1 0 0", "proportion of migrants"},
      {"100 0 1 1 -inf 0 0", "new relative size"},
      {"100 0 1 1 1 1e999 0", "new growth rate"},
      {"100 0 1 1 1 0 3e9", "new migration matrix"},
  };
  for (const Case& c : cases) {
    THistoricalEvent e = readLine(c.line);
    ASSERT_NE(e.badField, nullptr) << c.line;
    EXPECT_STREQ(e.badField, c.field) << c.line;
    testing::internal::CaptureStderr();
    EXPECT_EQ(e.checkEvent(3, 2, 1), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("the ") + c.field + " is not a finite number"), std::string::npos) << err;
  }
}

// Calling checkEvent(3, 2, 4) allows demes 0..2 and matrices 0..1 and names the event as number 4.
// For example, "500 3 0 ..." fails on source 3, and "5nomig" is refused for its matrix even though
// nomig is given too.
TEST(THistoricalEvent, CheckRefusesDemesAndMatricesThatDoNotExist) {
  struct Case {
    const char* line;
    int result;
    const char* message;
  } cases[] = {
      {"500 0 2 1 1 0 1", 1, nullptr},
      {"500 0 2 1 1 keep keep", 1, nullptr},
      {"500 3 0 1 1 0 0", 0, "Historical event 4 (time 500, source 3, sink 0): source deme 3 is not among demes 0..2"},
      {"500 0 -1 1 1 0 0", 0, "sink deme -1 is not among demes 0..2"},
      {"500 0 1 1 1 0 2", 0, "migration matrix 2 is not among matrices 0..1"},
      {"500 0 1 1 1 0 -1", 0, "migration matrix -1 is not among matrices 0..1"},
      {"500 0 1 1 1 0 5nomig", 0, "migration matrix 5"},
      {"500 0 1 1 -2 0 0", 0, "new relative size -2 is negative"},
      // The proportion of migrants lies in [0, 1]; both ends are whole proportions.
      {"500 0 1 0 1 0 0", 1, nullptr},
      {"500 0 1 1.0 1 0 0", 1, nullptr},
      {"500 0 1 3 1 0 0", 0, "the proportion of migrants must lie in [0, 1], found 3"},
      {"500 0 1 100 1 0 0", 0, "the proportion of migrants must lie in [0, 1], found 100"},
      {"500 0 1 -0.2 1 0 0", 0, "the proportion of migrants must lie in [0, 1], found -0.2"},
  };
  for (const Case& c : cases) {
    THistoricalEvent e = readLine(c.line);
    testing::internal::CaptureStderr();
    EXPECT_EQ(e.checkEvent(3, 2, 4), c.result) << c.line;
    std::string err = testing::internal::GetCapturedStderr();
    if (c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

// Kept values print as keep, as the event line writes them (0 and -1 would read as a growth rate
// of 0 and no matrix); nomig follows the matrix.
TEST(THistoricalEvent, TextDump) {
  const struct {
    const char* line;
    const char* growth;
    const char* matrix;
  } cases[] = {
      {"500.9 1 0 0.5 2 keep keep", "keep", "keep"},
      {"500 1 0 0.5 2 0 1", "0", "1"},
      {"500 1 0 0.5 2 -0.001 1nomig", "-0.001", "1nomig"},
      {"500 1 0 0.5 2 KEEP keepnomig", "keep", "keepnomig"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    out << readLine(c.line);
    EXPECT_EQ(out.str(), std::string("\n#Time             : 500\n#Source           : 1\n#Sink             : 0"
                                     "\n#Migrants         : 0.5\n#New size         : 2\n#New growth rate  : ") +
                             c.growth + "\n#New migr. matrix : " + c.matrix + "\n")
        << c.line;
  }
  // The activation time 1500.7 prints as 1500, in whole generations like the event time.
  std::ostringstream activation;
  activation << THistoricalEvent::sampleActivationEvent(2, 1500.7);
  EXPECT_EQ(activation.str(), "\n#Make lineages of deme 2 active at time 1500\n");
}

// The activation event points from deme 1 to deme 1, sets relative size 1 and matrix 0, and passes
// checkEvent with two demes and one matrix.
TEST(THistoricalEvent, ActivationEventOfAnAncientSample) {
  THistoricalEvent e = THistoricalEvent::sampleActivationEvent(1, 1000.6);
  EXPECT_EQ(e.time, 1000);
  EXPECT_DOUBLE_EQ(e.CTtime, 0.001);  // whole generations, as the tips' times
  EXPECT_EQ(e.source, 1);
  EXPECT_EQ(e.sink, 1);
  EXPECT_EQ(e.newSize, 1.0);
  EXPECT_EQ(e.newMigMatrix, 0);
  EXPECT_FALSE(e.keepMatrix);
  EXPECT_TRUE(e.sampleActivation);
  EXPECT_EQ(e.checkEvent(2, 1, 1), 1);
}

TEST(THistoricalEvent, EqualTimesKeepInsertionOrderWithActivationsFirst) {
  // The parameter file lists samples before events: the activation at 500 is inserted first.
  MY_TSArrayAsVector<THistoricalEvent> events(0, 10);
  events.Add(THistoricalEvent::sampleActivationEvent(1, 500));
  events.Add(readLine("500 0 1 1 1 0 0"));
  events.Add(readLine("100 1 0 1 1 0 0"));
  events.Add(readLine("500 1 0 0.5 1 0 0"));
  // After adding times 500, 500, 100 and 500, the event at time 100 comes first. The three events
  // at time 500 keep the order they were added in, with the activation first, then source 0, then
  // migrants 0.5.
  ASSERT_EQ(events.count, 4);
  EXPECT_EQ(events[0].time, 100);
  EXPECT_TRUE(events[1].sampleActivation);
  EXPECT_EQ(events[2].source, 0);
  EXPECT_EQ(events[3].migrants, 0.5);
}

TEST(THistoricalEvent, ExampleEventLinesReadAsDocumented) {
  std::ifstream in(std::string(LORVANE_TEST_DATA_DIR) + "/engine/event_lines.txt");
  ASSERT_TRUE(in.good());
  THistoricalEvent e;
  int read = 0;
  // Peeking for EOF before each read keeps the end of the file from being read as one more
  // all-zero event. The example file has six lines, and the last is at time 20000 with nomig.
  while (in.peek() != EOF && in >> e) {
    ++read;
    EXPECT_EQ(e.badField, nullptr) << read;
  }
  EXPECT_EQ(read, 6);
  EXPECT_EQ(e.time, 20000);  // last line
  EXPECT_TRUE(e.nomig);
}
